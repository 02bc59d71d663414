#include "ChipModel.h"

#include "ChipModelTable.h"

#include <algorithm>
#include <cctype>

namespace korvel::board {

namespace {

constexpr auto& models = chip_table::models;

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

} // namespace korvel::board
