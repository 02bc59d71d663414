#pragma once

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <functional>
#include <memory>

namespace korvel::cli {

// Ctrl-C, SIGTERM and SIGHUP, turned into events of the Qt loop: the signal
// handler only writes the signal's number into a socket pair, and the notifier
// counts them where it is safe to act. The first Ctrl-C cancels, a second one
// abandons the download; SIGTERM and SIGHUP (a shutdown, a closed terminal)
// abandon it at once, as Exit does in the window. Installed for the life of
// the object.
class Interrupts {
public:
    // Called once, at the first Ctrl-C or exit signal.
    explicit Interrupts(std::function<void()> onFirstPress);
    ~Interrupts();
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    int presses() const { return presses_; }
    int exitSignal() const { return exitSignal_; } // SIGTERM or SIGHUP once received, else 0
    bool abandonRequested() const { return presses_ >= 2 || exitSignal_ != 0; }

    // For waits outside the Qt loop: readable while a signal is not yet counted.
    int pendingFd() const { return readFd_; }
    void countPending();

private:
    static constexpr std::array<int, 3> handledSignals{SIGINT, SIGTERM, SIGHUP};

    int readFd_ = -1;
    int writeFd_ = -1;
    std::array<struct sigaction, handledSignals.size()> previous_{};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onFirstPress_;
    int presses_ = 0;
    int exitSignal_ = 0;
};

} // namespace korvel::cli
