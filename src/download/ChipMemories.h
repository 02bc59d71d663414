#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace korvel {

// The memories of a chip our bootloader runs on, as a file sent to it must
// respect them: the bootloader lives in the boot section at the top of flash
// and never writes there; the whole EEPROM is the application's.
struct ChipMemories {
    std::string_view name; // as korvel-board's --mcu spells it: "atmega328p"
    std::uint32_t flashSize;
    std::uint32_t bootSectionStart; // from here to the end of flash: the bootloader's
    std::uint32_t eepromSize;
};

// Made from the chip table the firmware's images are built from.
std::span<const ChipMemories> knownChips();

// The chip of that name, in any case; none for a name not in the table.
const ChipMemories* chipNamed(std::string_view name);

} // namespace korvel
