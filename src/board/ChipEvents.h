#pragma once

#include "ChipClock.h"

#include <functional>
#include <string>

namespace korvel::board {

// What the chip's parts tell the board as the program runs.
struct ChipEvents {
    // A sentence for standard error: something the chip did that the program
    // may not have meant (an ignored SPM, a write cut short by a reset).
    std::function<void(const std::string&)> report;
    // A flash page erase or write, or an EEPROM write, has begun and takes `duration`.
    std::function<void(Cycles duration)> writeStarted;
};

} // namespace korvel::board
