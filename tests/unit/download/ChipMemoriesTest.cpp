// The host's chips, made from the chip table the firmware's images are built
// from: each one's flash, the boot section its image takes, and its EEPROM.
#include "ChipMemories.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using korvel::ChipMemories;
using korvel::chipNamed;
using korvel::knownChips;

TEST(ChipMemories, AreTheMemoriesTheFirmwareIsBuiltFor) {
    struct Row {
        const char* name;
        std::uint32_t flash, bootSectionStart, eeprom;
    };
    const Row rows[] = {
        {"atmega168", 0x4000, 0x3800, 512},     {"atmega328p", 0x8000, 0x7800, 1024},
        {"atmega644p", 0x10000, 0xF800, 2048},  {"atmega1284p", 0x20000, 0x1F800, 4096},
        {"atmega2560", 0x40000, 0x3F800, 4096},
    };
    ASSERT_EQ(knownChips().size(), std::size(rows));
    for (const Row& row : rows) {
        const ChipMemories* chip = chipNamed(row.name);
        ASSERT_NE(chip, nullptr) << row.name;
        EXPECT_EQ(chip->flashSize, row.flash) << row.name;
        EXPECT_EQ(chip->bootSectionStart, row.bootSectionStart) << row.name;
        EXPECT_EQ(chip->eepromSize, row.eeprom) << row.name;
    }
    EXPECT_EQ(chipNamed("ATmega328P"), chipNamed("atmega328p"));
}

} // namespace
