#include "Chips.h"

#include "AsciiCase.h"

namespace korvel {

namespace {

constexpr std::uint32_t kib = 1024;

// Each boot section is the one the firmware's image for that chip is built
// for: when the firmware moves to another section size, this table follows.
constexpr Chip chips[] = {
    {"atmega168", 16 * kib, 0x3800, 512},
    {"atmega328p", 32 * kib, 0x7800, 1024},
    {"atmega644p", 64 * kib, 0xF800, 2048},
    {"atmega1284p", 128 * kib, 0x1F800, 4096},
    {"atmega2560", 256 * kib, 0x3F800, 4096},
};

} // namespace

std::span<const Chip> knownChips() {
    return chips;
}

const Chip* chipNamed(std::string_view name) {
    const std::string lower = asciiLower(name);
    for (const Chip& chip : chips)
        if (chip.name == lower) return &chip;
    return nullptr;
}

} // namespace korvel
