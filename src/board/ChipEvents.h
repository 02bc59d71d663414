#pragma once

#include "ChipClock.h"

#include <functional>
#include <random>
#include <string>

namespace korvel::board {

// What the board leaves to chance (RAM after power-up, how much of a write a
// power cut lets through), seeded so that a run can be repeated.
using Random = std::mt19937_64;

// What the chip's parts tell the board as the program runs.
struct ChipEvents {
    // A sentence for standard error: something the chip did that the program
    // may not have meant (an ignored SPM, a write cut short by a reset).
    std::function<void(const std::string&)> report;
    // A flash page erase or write, or an EEPROM write, has begun and takes `duration`.
    std::function<void(Cycles duration)> writeStarted;
};

} // namespace korvel::board
