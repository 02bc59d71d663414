#pragma once

#include "SignalChannel.h"

#include <QObject>
#include <functional>
#include <memory>

namespace korvel::cli {

// The signals of one channel, counted by the Qt loop of the thread that made
// the object, where it is safe to act on them. The first Ctrl-C cancels, a
// second one abandons the download; SIGTERM and SIGHUP (a shutdown, a closed
// terminal) abandon it at once, as Exit does in the window.
class Interrupts {
public:
    // Called after each signal is counted, with its number; signals other than
    // SIGINT, SIGTERM and SIGHUP (SIGWINCH) are only handed on.
    Interrupts(const SignalChannel& channel, std::function<void(int signal)> onSignal);
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    int presses() const { return presses_; }
    bool interrupted() const { return presses_ > 0 || exitSignal_ != 0; }
    // What ended the run: SIGTERM or SIGHUP, which leave at once, else Ctrl-C; 0 for none.
    int endingSignal() const { return exitSignal_ != 0 ? exitSignal_ : presses_ > 0 ? SIGINT : 0; }
    bool abandonRequested() const { return presses_ >= 2 || exitSignal_ != 0; }

    // For waits outside the Qt loop: holds the signals not yet counted.
    const SignalChannel& pending() const { return channel_; }
    void countPending();

private:
    const SignalChannel& channel_;
    std::unique_ptr<QObject> notifier_;
    std::function<void(int)> onSignal_;
    int presses_ = 0;
    int exitSignal_ = 0;
};

} // namespace korvel::cli
