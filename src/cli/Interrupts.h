#pragma once

#include <QSocketNotifier>
#include <csignal>
#include <functional>
#include <memory>

namespace korvel::cli {

// Ctrl-C, turned into events of the Qt loop: the signal handler only writes a
// byte into a socket pair, and the notifier counts the presses where it is
// safe to act. Installed for the life of the object.
class Interrupts {
public:
    explicit Interrupts(std::function<void()> onFirstPress);
    ~Interrupts();
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    int presses() const { return presses_; }
    bool abandonRequested() const { return presses_ >= 2; }

    // For waits outside the Qt loop: readable while a press is not yet counted.
    int pendingFd() const { return readFd_; }
    void countPending();

private:
    int readFd_ = -1;
    int writeFd_ = -1;
    struct sigaction previous_ {};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onFirstPress_;
    int presses_ = 0;
};

} // namespace korvel::cli
