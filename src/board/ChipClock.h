#pragma once

#include "ChipModel.h"

#include <chrono>
#include <cstdint>
#include <ratio>

namespace korvel::board {

using Cycles = std::uint64_t;

// Cycles per nanosecond in lowest terms (2/125 at 16 MHz), so that neither
// way overflows in any time a board runs.
using CyclesPerNanosecond = std::ratio<clockFrequency, 1'000'000'000>;

constexpr Cycles cyclesIn(std::chrono::nanoseconds time) {
    return static_cast<Cycles>(time.count()) * CyclesPerNanosecond::num / CyclesPerNanosecond::den;
}

constexpr std::chrono::nanoseconds timeOf(Cycles cycles) {
    return std::chrono::nanoseconds(
        static_cast<std::int64_t>(cycles * CyclesPerNanosecond::den / CyclesPerNanosecond::num));
}

} // namespace korvel::board
