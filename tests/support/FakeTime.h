#pragma once
// Fake time for a download run in-process, shared by the engine's test rig and
// the fuzzers' conversation bench: a clock only the test moves, and the
// waits of the window's event loop, in which time jumps to the next thing that
// would happen.

#include "Clock.h"
#include "DownloadState.h"

#include <algorithm>
#include <chrono>

namespace korvel::testing {

using namespace std::chrono_literals;

inline constexpr Nanoseconds never = Nanoseconds::max();
// The period of the timer that ticks a download's state, as the window runs it.
inline constexpr Nanoseconds tickPeriod = 60ms;

class FakeClock : public Clock {
public:
    Nanoseconds now{0};
    Nanoseconds phase{0}; // where in the wall-clock second time 0 lies
    ClockReading read() override { return {now, (now + phase) % std::chrono::seconds(1)}; }
};

// When a blocked event loop would wake: the next serial arrival, the next
// tick or the next whole second of the wall clock, whichever comes first.
inline Nanoseconds nextWake(const FakeClock& clock, Nanoseconds nextArrival) {
    const auto nextTick = (clock.now / tickPeriod + 1) * tickPeriod;
    const auto wall = clock.now + clock.phase;
    const auto nextSecond = Nanoseconds((wall / 1s + 1) * 1s - clock.phase);
    return std::min({nextArrival, nextTick, nextSecond});
}

// Moves the clock on to `to`, ticking the state once for each tick on the way.
inline void moveTo(FakeClock& clock, Nanoseconds to, DownloadState& state) {
    const auto before = clock.now;
    clock.now = to;
    for (auto ticks = to / tickPeriod - before / tickPeriod; ticks > 0; --ticks)
        state.tick();
}

} // namespace korvel::testing
