#pragma once

#include <cstdint>
#include <string_view>

namespace korvel::board {

// The memories a debugger may read and write, as gdb addresses them.
struct DebuggerMemories {
    std::uint32_t flashSize;
    std::uint32_t dataSize;   // registers, I/O and SRAM: gdb's 0x800000 on
    std::uint32_t eepromSize; // gdb's 0x810000 on
};

// The longest packet body the board lets through to simavr's stub, which
// takes a packet in one buffer of 1024 bytes and builds each reply in another.
constexpr std::size_t longestDebuggerPacket = 1000;

// Whether simavr's gdb stub may see the packet `body` (between '$' and '#'):
// simavr reads and writes memory at any address and length it is given, and
// parses into fixed buffers, so that a packet out of range crashes the board.
// A packet refused here is answered with an error instead.
bool debuggerPacketAllowed(std::string_view body, const DebuggerMemories& memories);

} // namespace korvel::board
