/*
 * Carries signal numbers as single bytes through a non-blocking socket pair, and sends chosen
 * signals into it with sigaction. A SignalRoute stores the channel's write end in a file-wide
 * variable that the handler reads, so only one route can feed the handler at a time. Its
 * destructor restores every saved handler and clears that variable.
 */
#include "SignalChannel.h"

#include <cerrno>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel {

namespace {

// The one value a signal handler may reach: the write end of the routed channel.
volatile std::sig_atomic_t signalWriteFd = -1;

// Saves and restores errno, so the interrupted code never sees the write's error. A failed write
// is ignored.
extern "C" void onRoutedSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<char>(signal);
    // Non-blocking: if the socket is full, enough signals are pending anyway.
    [[maybe_unused]] const auto written = ::write(signalWriteFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalChannel::SignalChannel() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        throw std::runtime_error("cannot create the signal socket pair");
    readFd_ = fds[0];
    writeFd_ = fds[1];
}

SignalChannel::~SignalChannel() {
    ::close(readFd_);
    ::close(writeFd_);
}

void SignalChannel::send(int signal) const {
    const auto byte = static_cast<char>(signal);
    [[maybe_unused]] const auto written = ::write(writeFd_, &byte, 1);
}

SignalRoute::SignalRoute(const SignalChannel& channel, std::initializer_list<int> routed)
    : signals_(routed), previous_(routed.size()) {
    signalWriteFd = channel.writeFd_;
    struct sigaction action {};
    action.sa_handler = onRoutedSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls that a routed signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < signals_.size(); ++i)
        ::sigaction(signals_[i], &action, &previous_[i]);
}

SignalRoute::~SignalRoute() {
    for (std::size_t i = 0; i < signals_.size(); ++i)
        ::sigaction(signals_[i], &previous_[i], nullptr);
    signalWriteFd = -1;
}

} // namespace korvel
