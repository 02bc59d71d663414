#include "TickTimer.h"

namespace korvel {

TickTimer::TickTimer(DownloadState& state, QObject* parent) : QObject(parent), timer_(this) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [&state] { state.tick(); });
    timer_.start(intervalMs);
}

} // namespace korvel
