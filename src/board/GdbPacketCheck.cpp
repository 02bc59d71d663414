#include "GdbPacketCheck.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace korvel::board {

namespace {

constexpr std::uint32_t dataBase = 0x800000;
constexpr std::uint32_t eepromBase = 0x810000;
// simavr's stub knows 35 registers: r0 to r31, SREG, SP and PC.
constexpr unsigned registers = 35;
constexpr std::size_t allRegistersHex = 2 * (32 + 1 + 2 + 4);
// A memory read's reply (two digits a byte) must fit simavr's reply buffer.
constexpr std::uint32_t longestRead = 500;

bool allHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::optional<std::uint32_t> hexNumber(std::string_view text) {
    std::uint32_t value = 0;
    if (text.empty() || text.size() > 8 || !allHex(text)) return std::nullopt;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

// "ADDR,LENGTH" as hex numbers.
std::optional<std::pair<std::uint32_t, std::uint32_t>> range(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto address = hexNumber(text.substr(0, comma));
    const auto length = hexNumber(text.substr(comma + 1));
    if (!address || !length) return std::nullopt;
    return std::pair{*address, *length};
}

bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    return offset + length <= size;
}

// Where simavr's stub reads (`m`): flash below its last byte, data, EEPROM.
bool readable(std::uint32_t address, std::uint32_t length, const DebuggerMemories& memories) {
    address &= 0xFFFFFF; // as simavr masks it
    if (address < memories.flashSize - 1) return within(address, length, memories.flashSize);
    if (address >= eepromBase) return within(address - eepromBase, length, memories.eepromSize);
    if (address >= dataBase) {
        // gdb reads two bytes past the stack's end when it steps; simavr answers zeros.
        if (address - dataBase == memories.dataSize && length == 2) return true;
        return within(address - dataBase, length, memories.dataSize);
    }
    return false;
}

// Where it writes (`M`): flash below 0xFFFF, data, EEPROM.
bool writable(std::uint32_t address, std::uint32_t length, const DebuggerMemories& memories) {
    if (address < 0xFFFF) return within(address, length, memories.flashSize);
    if (address >= eepromBase) return within(address - eepromBase, length, memories.eepromSize);
    if (address >= dataBase) return within(address - dataBase, length, memories.dataSize);
    return false;
}

bool registerNumberAllowed(std::string_view text) {
    const auto number = hexNumber(text);
    return number && *number < registers;
}

} // namespace

bool debuggerPacketAllowed(std::string_view body, const DebuggerMemories& memories) {
    if (body.size() > longestDebuggerPacket) return false;
    if (body.empty()) return true;
    const std::string_view rest = body.substr(1);
    switch (body.front()) {
    case 'm': {
        const auto read = range(rest);
        return read && read->second <= longestRead && readable(read->first, read->second, memories);
    }
    case 'M': {
        const auto colon = rest.find(':');
        if (colon == std::string_view::npos) return false;
        const auto write = range(rest.substr(0, colon));
        const std::string_view data = rest.substr(colon + 1);
        return write && data.size() == 2 * std::uint64_t{write->second} && allHex(data) &&
               writable(write->first, write->second, memories);
    }
    case 'p':
        return registerNumberAllowed(rest);
    case 'P': {
        const auto equals = rest.find('=');
        if (equals == std::string_view::npos) return false;
        const std::string_view value = rest.substr(equals + 1);
        return registerNumberAllowed(rest.substr(0, equals)) && value.size() <= 8 &&
               allHex(value);
    }
    case 'G':
        return rest.size() == allRegistersHex && allHex(rest);
    default:
        return true;
    }
}

} // namespace korvel::board
