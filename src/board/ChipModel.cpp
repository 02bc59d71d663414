#include "ChipModel.h"

#include <cctype>

#include <algorithm>
#include <cstdio>

namespace korvel::board {

namespace {

using namespace std::chrono_literals;

// The datasheets give 3.7 to 4.5 ms for a page erase or write (the chip times
// it with its own RC oscillator) and 3.4 ms for an EEPROM byte erased and
// written in one operation.
constexpr auto pageTime = 4250us;
constexpr auto eepromTime = 3400us;
constexpr std::uint16_t mcusr = 0x54;

// clang-format off
constexpr ChipModel models[] = {
    {"atmega168",   "ATmega168",   16 * 1024,   512, 128, 0x03800,
     {0x03F00, 0x03E00, 0x03C00, 0x03800}, pageTime, eepromTime, mcusr},
    {"atmega328p",  "ATmega328P",  32 * 1024,  1024, 128, 0x07000,
     {0x07E00, 0x07C00, 0x07800, 0x07000}, pageTime, eepromTime, mcusr},
    {"atmega644p",  "ATmega644P",  64 * 1024,  2048, 256, 0x0E000,
     {0x0FC00, 0x0F800, 0x0F000, 0x0E000}, pageTime, eepromTime, mcusr},
    {"atmega1284p", "ATmega1284P", 128 * 1024, 4096, 256, 0x1E000,
     {0x1FC00, 0x1F800, 0x1F000, 0x1E000}, pageTime, eepromTime, mcusr},
    {"atmega2560",  "ATmega2560",  256 * 1024, 4096, 256, 0x3E000,
     {0x3FC00, 0x3F800, 0x3F000, 0x3E000}, pageTime, eepromTime, mcusr},
};
// clang-format on

// Every boot section lies inside the no-read-while-write section, which ends
// with flash; pages tile both.
constexpr bool sound(const ChipModel& model) {
    for (const std::uint32_t start : model.bootStarts)
        if (start < model.nrwwStart || start >= model.flashSize || start % model.pageSize != 0)
            return false;
    return model.nrwwStart % model.pageSize == 0 && model.flashSize % model.pageSize == 0;
}
static_assert(std::all_of(std::begin(models), std::end(models), sound));

} // namespace

std::span<const ChipModel> chipModels() {
    return models;
}

const ChipModel& defaultChipModel() {
    return *findChipModel("atmega328p");
}

const ChipModel* findChipModel(std::string_view given) {
    // simavr's and avr-gcc's "atmega328p", the datasheet's "ATmega328P",
    // avrdude's "m328p": one name in any case.
    std::string name(given);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name.starts_with("m") && !name.starts_with("atmega")) name = "atmega" + name.substr(1);
    const auto found = std::find_if(std::begin(models), std::end(models),
                                    [&name](const ChipModel& model) { return model.name == name; });
    return found == std::end(models) ? nullptr : &*found;
}

std::string chipModelNames() {
    std::string names;
    for (const ChipModel& model : models)
        names += (names.empty() ? "" : ", ") + std::string(model.name);
    return names;
}

std::string hexAddress(std::uint64_t address) {
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "0x%04llX", static_cast<unsigned long long>(address));
    return text.data();
}

} // namespace korvel::board
