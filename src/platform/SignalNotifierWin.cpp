/*
 * Watches the channel's manual-reset event with a QWinEventNotifier. The event stays set until
 * receive empties the queue.
 */
#include "SignalNotifier.h"

#include "SignalChannelEnds.h"

#include <QWinEventNotifier>

namespace korvel {

std::unique_ptr<QObject> notifyOnSignals(const SignalChannel& channel,
                                         std::function<void()> onWaiting) {
    auto notifier = std::make_unique<QWinEventNotifier>(channel.ends().event);
    QObject::connect(notifier.get(), &QWinEventNotifier::activated, std::move(onWaiting));
    return notifier;
}

} // namespace korvel
