#pragma once

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <functional>
#include <memory>

namespace korvel::cli {

// A socket pair that carries signals (Ctrl-C, SIGTERM, SIGHUP), one byte
// holding each one's number, from where they happen (a signal handler,
// another thread) to the thread that acts on them. Sending is
// async-signal-safe and may come from any thread.
class PressChannel {
public:
    PressChannel();
    ~PressChannel();
    PressChannel(const PressChannel&) = delete;
    PressChannel& operator=(const PressChannel&) = delete;

    void send(int signal) const;
    int readFd() const { return readFd_; }
    int writeFd() const { return writeFd_; }

private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

// Ctrl-C, SIGTERM and SIGHUP go into the channel for as long as the object lives.
class InterruptSignal {
public:
    explicit InterruptSignal(const PressChannel& channel);
    ~InterruptSignal();
    InterruptSignal(const InterruptSignal&) = delete;
    InterruptSignal& operator=(const InterruptSignal&) = delete;

private:
    static constexpr std::array<int, 3> handledSignals{SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, handledSignals.size()> previous_{};
};

// The signals of one channel, counted by the Qt loop of the thread that made
// the object, where it is safe to act on them. The first Ctrl-C cancels, a
// second one abandons the download; SIGTERM and SIGHUP (a shutdown, a closed
// terminal) abandon it at once, as Exit does in the window.
class Interrupts {
public:
    // Called after each signal is counted, with its number.
    Interrupts(const PressChannel& channel, std::function<void(int signal)> onSignal);
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    int presses() const { return presses_; }
    int exitSignal() const { return exitSignal_; } // SIGTERM or SIGHUP once received, else 0
    bool interrupted() const { return presses_ > 0 || exitSignal_ != 0; }
    bool abandonRequested() const { return presses_ >= 2 || exitSignal_ != 0; }

    // For waits outside the Qt loop: readable while a signal is not yet counted.
    int pendingFd() const { return readFd_; }
    void countPending();

private:
    int readFd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(int)> onSignal_;
    int presses_ = 0;
    int exitSignal_ = 0;
};

} // namespace korvel::cli
