#pragma once

#include <cstdint>
#include <string>

namespace korvel::board {

// How the board's messages write numbers of the chip's memories.

// "0x7C00" (or "0x3FC00" past 64 KiB).
std::string hexAddress(std::uint64_t address);

// "0x0A".
std::string hexByte(std::uint8_t value);

} // namespace korvel::board
