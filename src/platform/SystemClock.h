#pragma once

#include "Clock.h"

namespace korvel {

// Elapsed time from the steady clock; second boundaries from the wall clock.
class SystemClock : public Clock {
public:
    ClockReading read() override;
};

} // namespace korvel
