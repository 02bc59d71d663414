#include "ExitSignals.h"

#include "SignalChannel.h"
#include "SignalNotifier.h"

namespace korvel {

struct ExitSignals::Installed {
    SignalChannel channel;
    SignalRoute route{channel, {SIGTERM, SIGHUP}};
    std::unique_ptr<QObject> notifier;
};

ExitSignals::ExitSignals(std::function<void(int)> onSignal)
    : installed_(std::make_unique<Installed>()) {
    installed_->notifier = notifyOnSignals(
        installed_->channel, [&channel = installed_->channel, onSignal = std::move(onSignal)] {
            char signal = 0;
            while (channel.receive(&signal, 1) == 1)
                onSignal(signal);
        });
}

ExitSignals::~ExitSignals() = default;

} // namespace korvel
