#pragma once

#include <chrono>

namespace korvel::sim {

// The simulated target reads no clock itself: the program hands it steady-clock
// readings, tests hand it made-up ones.
using SimClock = std::chrono::steady_clock;
using SimTime = SimClock::time_point;
using SimDuration = std::chrono::nanoseconds;

} // namespace korvel::sim
