#pragma once

#include <chrono>

namespace korvel {

using Nanoseconds = std::chrono::nanoseconds;

// One reading of the clock. Elapsed time comes from a steady clock so that a
// step of the wall clock (NTP, daylight saving) can neither stall a wait nor
// cut it short; `intoSecond` places the reading within the local time's second
// so that waits still end on whole-second boundaries.
struct ClockReading {
    Nanoseconds steady{0};     // monotonic time
    Nanoseconds intoSecond{0}; // 0 <= intoSecond < 1 s: position inside the wall-clock second
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual ClockReading read() = 0;
};

// Steady time at which `boundaries` whole-second boundaries lie between `start`
// and the present: a wait "while fewer than 3 seconds have elapsed" runs until
// secondBoundary(start, 3).
inline Nanoseconds secondBoundary(const ClockReading& start, int boundaries) {
    return start.steady - start.intoSecond + std::chrono::seconds(boundaries);
}

} // namespace korvel
