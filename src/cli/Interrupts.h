#pragma once

#include <QSocketNotifier>
#include <csignal>
#include <functional>
#include <memory>

namespace korvel::cli {

// A socket pair that carries presses of Ctrl-C from where they happen (a
// signal handler, another thread) to the thread that acts on them. Sending is
// async-signal-safe and may come from any thread.
class PressChannel {
public:
    PressChannel();
    ~PressChannel();
    PressChannel(const PressChannel&) = delete;
    PressChannel& operator=(const PressChannel&) = delete;

    void send() const;
    int readFd() const { return readFd_; }
    int writeFd() const { return writeFd_; }

private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

// Ctrl-C sends a press into the channel for as long as the object lives.
class InterruptSignal {
public:
    explicit InterruptSignal(const PressChannel& channel);
    ~InterruptSignal();
    InterruptSignal(const InterruptSignal&) = delete;
    InterruptSignal& operator=(const InterruptSignal&) = delete;

private:
    struct sigaction previous_ {};
};

// The presses of one channel, counted by the Qt loop of the thread that made
// the object, where it is safe to act on them.
class Interrupts {
public:
    // Called with the count after every press.
    Interrupts(const PressChannel& channel, std::function<void(int presses)> onPress);
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    int presses() const { return presses_; }
    bool abandonRequested() const { return presses_ >= 2; }

    // For waits outside the Qt loop: readable while a press is not yet counted.
    int pendingFd() const { return readFd_; }
    void countPending();

private:
    int readFd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(int)> onPress_;
    int presses_ = 0;
};

} // namespace korvel::cli
