/*
 * Watches the channel's read end with a QSocketNotifier, which calls onWaiting in the creating
 * thread's loop while unread bytes remain there. The callback is expected to take them with
 * receive.
 */
#include "SignalNotifier.h"

#include "SignalChannelEnds.h"

#include <QSocketNotifier>

namespace korvel {

std::unique_ptr<QObject> notifyOnSignals(const SignalChannel& channel,
                                         std::function<void()> onWaiting) {
    auto notifier = std::make_unique<QSocketNotifier>(channel.ends().readFd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, std::move(onWaiting));
    return notifier;
}

} // namespace korvel
