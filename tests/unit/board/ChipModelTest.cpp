// The board's chips, made from the one chip table: --mcu's names (simavr's,
// avrdude's and the datasheet's, in any case), each chip's memories and boot
// sections, and the file of its standard bootloader.
#include "ChipModel.h"

#include "FirmwareFiles.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

using korvel::board::ChipModel;
using korvel::board::chipModels;
using korvel::board::defaultBootloaderName;
using korvel::board::findChipModel;

struct Spellings {
    const char* simavr;
    const char* avrdude;
    const char* datasheet;
};

TEST(ChipModelNames, AreTakenAsSimavrAvrdudeAndTheDatasheetWriteThem) {
    const Spellings chips[] = {
        {"atmega168", "m168", "ATmega168"},    {"atmega328p", "m328p", "ATmega328P"},
        {"atmega644p", "m644p", "ATmega644P"}, {"atmega1284p", "m1284p", "ATmega1284P"},
        {"atmega2560", "m2560", "ATmega2560"},
    };
    for (const Spellings& chip : chips) {
        const std::string names[] = {chip.simavr, chip.avrdude, chip.datasheet,
                                     std::string("M") + (chip.avrdude + 1),
                                     std::string("ATMEGA") + (chip.simavr + 6)};
        for (const std::string& name : names) {
            const auto* model = findChipModel(name);
            ASSERT_NE(model, nullptr) << name;
            EXPECT_EQ(model->name, chip.simavr) << name;
        }
    }
    for (const char* unknown : {"atmega8", "m8", "m", "", "atmega328", "328p", "xmega328p"})
        EXPECT_EQ(findChipModel(unknown), nullptr) << unknown;
}

// The datasheets' figures, which the table's boot sections are worked out to.
TEST(ChipModelTable, HoldsEachChipsMemoriesAndBootSections) {
    struct Row {
        const char* name;
        const char* title;
        std::uint32_t flash, eeprom, page, nrww;
        std::array<std::uint32_t, 4> bootStarts;
    };
    // clang-format off
    const Row rows[] = {
        {"atmega168",   "ATmega168",   0x4000,  512,  128, 0x3800,
         {0x3F00, 0x3E00, 0x3C00, 0x3800}},
        {"atmega328p",  "ATmega328P",  0x8000,  1024, 128, 0x7000,
         {0x7E00, 0x7C00, 0x7800, 0x7000}},
        {"atmega644p",  "ATmega644P",  0x10000, 2048, 256, 0xE000,
         {0xFC00, 0xF800, 0xF000, 0xE000}},
        {"atmega1284p", "ATmega1284P", 0x20000, 4096, 256, 0x1E000,
         {0x1FC00, 0x1F800, 0x1F000, 0x1E000}},
        {"atmega2560",  "ATmega2560",  0x40000, 4096, 256, 0x3E000,
         {0x3FC00, 0x3F800, 0x3F000, 0x3E000}},
    };
    // clang-format on
    ASSERT_EQ(chipModels().size(), std::size(rows));
    for (const Row& row : rows) {
        const ChipModel* model = findChipModel(row.name);
        ASSERT_NE(model, nullptr) << row.name;
        EXPECT_EQ(model->title, row.title);
        EXPECT_EQ(model->flashSize, row.flash) << row.name;
        EXPECT_EQ(model->eepromSize, row.eeprom) << row.name;
        EXPECT_EQ(model->pageSize, row.page) << row.name;
        EXPECT_EQ(model->nrwwStart, row.nrww) << row.name;
        EXPECT_EQ(model->bootStarts, row.bootStarts) << row.name;
    }
}

// The ATmega328P's images came first and keep their names.
TEST(ChipModelTable, NamesEachChipsStandardBootloaderAsTheFirmwareBuildsIt) {
    EXPECT_EQ(defaultBootloaderName(*findChipModel("atmega328p")),
              "korvel-boot-standard-19200.hex");
    EXPECT_EQ(defaultBootloaderName(*findChipModel("atmega2560")),
              "korvel-atmega2560-boot-standard-19200.hex");
    for (const ChipModel& model : chipModels())
        EXPECT_TRUE(defaultBootloaderName(model).ends_with("-boot-standard-19200.hex"))
            << model.name;
}

} // namespace
