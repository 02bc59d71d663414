#pragma once

#include <memory>

namespace korvel {

// While it lives, threads it sees started never take SIGINT, SIGTERM or SIGHUP:
// the thread that made it does, and hands each one on. (On Windows, where
// console events come in a thread of their own, there is nothing to keep.)
class SignalsKeptFromThreads {
public:
    SignalsKeptFromThreads();
    ~SignalsKeptFromThreads();
    SignalsKeptFromThreads(const SignalsKeptFromThreads&) = delete;
    SignalsKeptFromThreads& operator=(const SignalsKeptFromThreads&) = delete;

private:
    struct Mask;
    std::unique_ptr<Mask> previous_;
};

} // namespace korvel
