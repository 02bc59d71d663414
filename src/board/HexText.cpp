#include "HexText.h"

#include <array>
#include <cstdio>

namespace korvel::board {

std::string hexAddress(std::uint64_t address) {
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "0x%04llX", static_cast<unsigned long long>(address));
    return text.data();
}

std::string hexByte(std::uint8_t value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", value);
    return text.data();
}

} // namespace korvel::board
