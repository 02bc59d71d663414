/*
 * Blocks the chosen signals for the calling thread and reads them instead from a non-blocking
 * signalfd. The destructor restores the mask that was in place before.
 */
#include "SignalWatch.h"

#include "SystemError.h"

#include <sys/signalfd.h>
#include <unistd.h>

namespace korvel::targetio {

SignalWatch::SignalWatch(std::initializer_list<int> signals) {
    sigset_t watched;
    sigemptyset(&watched);
    for (const int signal : signals)
        sigaddset(&watched, signal);
    // The signals are blocked before the descriptor is made; left unblocked, they would still get
    // their normal delivery.
    if (sigprocmask(SIG_BLOCK, &watched, &previousMask_) != 0)
        throwSystemError("cannot block signals");
    fd_.reset(signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!fd_.valid()) {
        // The block is undone when no descriptor can be made, so a failed construction leaves the
        // mask as it was.
        sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
        throwSystemError("cannot watch signals");
    }
}

SignalWatch::~SignalWatch() {
    fd_.reset();
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

int SignalWatch::take() {
    signalfd_siginfo info{};
    // A short or failed read, such as EAGAIN when nothing is waiting, gives 0.
    if (::read(fd_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return 0;
    return static_cast<int>(info.ssi_signo);
}

} // namespace korvel::targetio
