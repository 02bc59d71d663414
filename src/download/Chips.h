#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace korvel {

// The memories of a chip our bootloader runs on, as a file sent to it must
// respect them: the bootloader lives in the boot section at the top of flash
// and never writes there; the whole EEPROM is the application's.
// The one table of these facts on the host's side.
struct Chip {
    std::string_view name; // as korvel-board's --mcu spells it: "atmega328p"
    std::uint32_t flashSize;
    std::uint32_t bootSectionStart; // from here to the end of flash: the bootloader's
    std::uint32_t eepromSize;
};

std::span<const Chip> knownChips();

// The chip of that name, in any case; none for a name not in the table.
const Chip* chipNamed(std::string_view name);

} // namespace korvel
