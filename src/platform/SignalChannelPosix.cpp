/*
 * POSIX form of the signal channel. Bytes go through a non-blocking, close-on-exec socket pair
 * held in Ends. SignalRoute installs a handler that writes each routed signal's number there.
 * Readers poll or watch the read end, and receive takes whatever is there without blocking.
 */
#include "SignalChannel.h"

#include "SignalChannelEnds.h"

#include <cerrno>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace korvel {

namespace {

// The one value a signal handler may reach: the write end of the routed channel.
volatile std::sig_atomic_t signalWriteFd = -1;

extern "C" void onRoutedSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<char>(signal);
    // Non-blocking: if the socket is full, enough signals are pending anyway.
    [[maybe_unused]] const auto written = ::write(signalWriteFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

SignalChannel::SignalChannel() : ends_(std::make_unique<Ends>()) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        throw std::runtime_error("cannot create the signal socket pair");
    ends_->readFd = fds[0];
    ends_->writeFd = fds[1];
}

SignalChannel::~SignalChannel() {
    ::close(ends_->readFd);
    ::close(ends_->writeFd);
}

void SignalChannel::send(int signal) const {
    const auto byte = static_cast<char>(signal);
    [[maybe_unused]] const auto written = ::write(ends_->writeFd, &byte, 1);
}

// The read never waits: an empty socket fails with EAGAIN, which is returned as 0 taken. Only
// EINTR retries.
int SignalChannel::receive(char* bytes, int size) const {
    for (;;) {
        const auto n = ::read(ends_->readFd, bytes, static_cast<std::size_t>(size));
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? 0 : static_cast<int>(n);
    }
}

// previous[i] holds the handler that routed[i] had before the route, and the destructor restores
// it.
struct SignalRoute::Saved {
    std::vector<int> routed;
    std::vector<struct sigaction> previous;
};

SignalRoute::SignalRoute(const SignalChannel& channel, std::initializer_list<int> routed)
    : saved_(std::make_unique<Saved>(Saved{routed, std::vector<struct sigaction>(routed.size())})) {
    // A later route overwrites this, so only the newest route's channel gets signals.
    signalWriteFd = channel.ends().writeFd;
    struct sigaction action {};
    action.sa_handler = onRoutedSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < saved_->routed.size(); ++i)
        ::sigaction(saved_->routed[i], &action, &saved_->previous[i]);
}

// Handlers are restored before the descriptor is cleared, so the routed handler never runs with
// -1.
SignalRoute::~SignalRoute() {
    for (std::size_t i = 0; i < saved_->routed.size(); ++i)
        ::sigaction(saved_->routed[i], &saved_->previous[i], nullptr);
    signalWriteFd = -1;
}

} // namespace korvel
