#include "Chips.h"

namespace korvel {

namespace {

constexpr std::uint32_t kib = 1024;

// Each boot section is the one the firmware's image for that chip is built
// for: when the firmware moves to another section size, this table follows.
constexpr Chip chips[] = {
    {"atmega168", 16 * kib, 0x3C00, 512},
    {"atmega328p", 32 * kib, 0x7C00, 1024},
    {"atmega644p", 64 * kib, 0xFC00, 2048},
    {"atmega1284p", 128 * kib, 0x1FC00, 4096},
    {"atmega2560", 256 * kib, 0x3F800, 4096},
};

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

} // namespace

std::span<const Chip> knownChips() {
    return chips;
}

const Chip* chipNamed(std::string_view name) {
    for (const Chip& chip : chips)
        if (sameName(chip.name, name)) return &chip;
    return nullptr;
}

} // namespace korvel
