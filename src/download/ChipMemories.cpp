#include "ChipMemories.h"

#include "AsciiCase.h"
#include "ChipMemoryTable.h"

namespace korvel {

std::span<const ChipMemories> knownChips() {
    return chipMemoryTable;
}

const ChipMemories* chipNamed(std::string_view name) {
    const std::string lower = asciiLower(name);
    for (const ChipMemories& chip : chipMemoryTable)
        if (chip.name == lower) return &chip;
    return nullptr;
}

} // namespace korvel
