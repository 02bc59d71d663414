#pragma once

#include "UniqueFd.h"

#include <initializer_list>
#include <signal.h>

namespace korvel::targetio {

// Turns signals (by default SIGINT, SIGTERM and SIGHUP) into a readable
// descriptor, so the event loop sees them like any other input and can clean
// up before it leaves.
class SignalWatch {
public:
    explicit SignalWatch(std::initializer_list<int> signals = {SIGINT, SIGTERM, SIGHUP}); // throws
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    int fd() const { return fd_.get(); }
    // The signal that arrived, or 0 when none is waiting.
    int take();

private:
    sigset_t previousMask_{};
    UniqueFd fd_;
};

} // namespace korvel::targetio
