#pragma once

#include <QTimer>

namespace korvel {

// The download's wait point for a Qt program: handles whatever events are
// waiting, blocking until at least one arrives. A timer makes sure the wait
// also ends at the next whole second of local time, where the download's
// timed waits end.
class EventPump {
public:
    EventPump();
    void processPendingEvents();
    void processWaitingEvents(); // returns at once

private:
    QTimer secondBoundary_;
};

} // namespace korvel
