#include "ExitSignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include "SignalChannel.h"

#include <unistd.h>
#endif

namespace korvel {

#ifdef Q_OS_UNIX

struct ExitSignals::Installed {
    SignalChannel channel;
    SignalRoute route{channel, {SIGTERM, SIGHUP}};
    QSocketNotifier notifier{channel.readFd(), QSocketNotifier::Read};
};

ExitSignals::ExitSignals(std::function<void(int)> onSignal)
    : installed_(std::make_unique<Installed>()) {
    QObject::connect(&installed_->notifier, &QSocketNotifier::activated,
                     [readFd = installed_->channel.readFd(), onSignal = std::move(onSignal)] {
                         char signal = 0;
                         while (::read(readFd, &signal, 1) == 1)
                             onSignal(signal);
                     });
}

ExitSignals::~ExitSignals() = default;

#else

struct ExitSignals::Installed {};

ExitSignals::ExitSignals(std::function<void(int)>) {}
ExitSignals::~ExitSignals() = default;

#endif

} // namespace korvel
