#include "EventPump.h"

#include <QCoreApplication>
#include <chrono>

namespace korvel {

namespace {

int msToNextWholeSecond() {
    using namespace std::chrono;
    const auto now = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
    const auto into = static_cast<int>(now.count() % 1000);
    return 1000 - into; // 1..1000: never a zero timer, which would make this spin
}

} // namespace

EventPump::EventPump() {
    secondBoundary_.setSingleShot(true);
    secondBoundary_.setTimerType(Qt::PreciseTimer);
}

void EventPump::processPendingEvents() {
    // A running timer was set less than a second ago, so it already ends at the
    // coming boundary (or an earlier one, which only adds a wake-up).
    if (!secondBoundary_.isActive()) secondBoundary_.start(msToNextWholeSecond());
    // Never processEvents(flags, maxtime): that overload ignores WaitForMoreEvents and spins.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void EventPump::processWaitingEvents() {
    QCoreApplication::processEvents();
}

} // namespace korvel
