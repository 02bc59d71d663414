#include "ExitSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <array>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace korvel {

#ifdef Q_OS_UNIX

namespace {

constexpr std::array exitSignals = {SIGTERM, SIGHUP};

// The one value a signal handler may reach: the write end of the socket pair.
volatile std::sig_atomic_t signalWriteFd = -1;

extern "C" void onExitSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // Non-blocking: if the socket is full, an end is pending anyway.
    [[maybe_unused]] const auto written = ::write(signalWriteFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

struct ExitSignals::Installed {
    int readFd = -1;
    int writeFd = -1;
    std::array<struct sigaction, exitSignals.size()> previous{};
    std::unique_ptr<QSocketNotifier> notifier;
};

ExitSignals::ExitSignals(std::function<void(int)> onSignal)
    : installed_(std::make_unique<Installed>()) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        throw std::runtime_error("cannot create the signal socket pair");
    installed_->readFd = fds[0];
    installed_->writeFd = fds[1];
    signalWriteFd = fds[1];

    struct sigaction action {};
    action.sa_handler = onExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < exitSignals.size(); ++i)
        ::sigaction(exitSignals[i], &action, &installed_->previous[i]);

    installed_->notifier =
        std::make_unique<QSocketNotifier>(installed_->readFd, QSocketNotifier::Read);
    QObject::connect(installed_->notifier.get(), &QSocketNotifier::activated,
                     [readFd = installed_->readFd, onSignal = std::move(onSignal)] {
                         unsigned char signal = 0;
                         while (::read(readFd, &signal, 1) == 1)
                             onSignal(signal);
                     });
}

ExitSignals::~ExitSignals() {
    for (std::size_t i = 0; i < exitSignals.size(); ++i)
        ::sigaction(exitSignals[i], &installed_->previous[i], nullptr);
    signalWriteFd = -1;
    installed_->notifier.reset();
    ::close(installed_->readFd);
    ::close(installed_->writeFd);
}

#else

struct ExitSignals::Installed {};

ExitSignals::ExitSignals(std::function<void(int)>) {}
ExitSignals::~ExitSignals() = default;

#endif

} // namespace korvel
