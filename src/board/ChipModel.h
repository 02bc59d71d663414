#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvel::board {

// What the board needs to know of a chip beyond what simavr models: the
// datasheet's figures for self-programming, and the sizes simavr's core must
// agree with.
struct ChipModel {
    std::string_view name;  // as simavr and avr-gcc's -mmcu spell it
    std::string_view title; // as its datasheet writes it
    std::uint32_t flashSize;
    std::uint32_t eepromSize;
    std::uint32_t pageSize; // bytes a page erase or write takes at once
    // The no-read-while-write section runs from here to the end of flash,
    // whatever the boot size fuses say; below it, the read-while-write section.
    std::uint32_t nrwwStart;
    // Where the boot size fuses can put the boot section, smallest section first.
    std::array<std::uint32_t, 4> bootStarts;
    std::chrono::microseconds pageWriteTime;   // a page erase, or a page write
    std::chrono::microseconds eepromWriteTime; // one byte, erased and written at once
    std::uint16_t resetFlagRegister;           // MCUSR's data-space address
};

constexpr std::uint32_t clockFrequency = 16'000'000; // every board runs at 16 MHz

// The chips the board runs, smallest first; the ATmega328P by default.
std::span<const ChipModel> chipModels();
const ChipModel& defaultChipModel();
// None for a name the board does not know; simavr's (atmega328p), avrdude's
// (m328p) and the datasheet's (ATmega328P) spellings, in any case.
const ChipModel* findChipModel(std::string_view name);
// "atmega168, atmega328p, ..." for messages and help.
std::string chipModelNames();

} // namespace korvel::board
