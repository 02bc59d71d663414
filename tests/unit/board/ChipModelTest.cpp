// --mcu's names: simavr's, avrdude's and the datasheet's, in any case.
#include "ChipModel.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using korvel::board::findChipModel;

struct Spellings {
    const char* simavr;
    const char* avrdude;
    const char* datasheet;
};

TEST(ChipModelNames, AreTakenAsSimavrAvrdudeAndTheDatasheetWriteThem) {
    const Spellings chips[] = {
        {"atmega168", "m168", "ATmega168"},       {"atmega328p", "m328p", "ATmega328P"},
        {"atmega644p", "m644p", "ATmega644P"},    {"atmega1284p", "m1284p", "ATmega1284P"},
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

} // namespace
