#pragma once

#include "SignalChannel.h"

#include <QObject>
#include <functional>
#include <memory>

namespace korvel {

// Calls `onWaiting` in the Qt loop of the thread that makes it whenever
// signals wait in the channel; it takes them with SignalChannel::receive.
std::unique_ptr<QObject> notifyOnSignals(const SignalChannel& channel,
                                         std::function<void()> onWaiting);

} // namespace korvel
