#pragma once

#include <stdexcept>

namespace korvel::board {

// A firmware image the chip cannot take, or a chip simavr cannot make.
struct ChipError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace korvel::board
