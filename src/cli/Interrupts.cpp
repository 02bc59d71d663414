#include "Interrupts.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel::cli {

namespace {

// The one value a signal handler may reach: the write end of the channel.
volatile std::sig_atomic_t signalWriteFd = -1;

extern "C" void onInterruptSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<char>(signal);
    // Non-blocking: if the socket is full, enough signals are pending to
    // abandon the download anyway.
    [[maybe_unused]] const auto written = ::write(signalWriteFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

PressChannel::PressChannel() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        throw std::runtime_error("cannot create the interrupt socket pair");
    readFd_ = fds[0];
    writeFd_ = fds[1];
}

PressChannel::~PressChannel() {
    ::close(readFd_);
    ::close(writeFd_);
}

void PressChannel::send(int signal) const {
    const auto byte = static_cast<char>(signal);
    [[maybe_unused]] const auto written = ::write(writeFd_, &byte, 1);
}

InterruptSignal::InterruptSignal(const PressChannel& channel) {
    signalWriteFd = channel.writeFd();
    struct sigaction action {};
    action.sa_handler = onInterruptSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &action, &previous_[i]);
}

InterruptSignal::~InterruptSignal() {
    for (std::size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &previous_[i], nullptr);
    signalWriteFd = -1;
}

Interrupts::Interrupts(const PressChannel& channel, std::function<void(int)> onSignal)
    : readFd_(channel.readFd()),
      notifier_(std::make_unique<QSocketNotifier>(readFd_, QSocketNotifier::Read)),
      onSignal_(std::move(onSignal)) {
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { countPending(); });
}

void Interrupts::countPending() {
    char bytes[16];
    for (;;) {
        const auto n = ::read(readFd_, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            if (bytes[i] == SIGINT)
                ++presses_;
            else if (exitSignal_ == 0)
                exitSignal_ = bytes[i];
            if (onSignal_) onSignal_(bytes[i]);
        }
    }
}

} // namespace korvel::cli
