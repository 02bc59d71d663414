#pragma once

#include "ChipClock.h"
#include "ChipModel.h"
#include "LongOptions.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::board {

enum class Speed {
    Real, // emulated time in step with the clock
    Max,  // as fast as the host can emulate
};

struct BoardOptions {
    const ChipModel* chip = &defaultChipModel();
    std::optional<std::filesystem::path> link;
    std::optional<std::filesystem::path> bootloader; // the installed standard build when not given
    std::optional<std::filesystem::path> flash;
    std::optional<std::filesystem::path> eeprom;
    std::optional<std::filesystem::path> flashOut;
    std::optional<std::filesystem::path> eepromOut;
    bool resetOnOpen = false;
    bool usbFrames = false; // characters cross to and from the host in 1 ms frames
    Speed speed = Speed::Real;
    bool quiet = false;
    std::vector<Cycles> powerCutsAt;   // emulated instants, in the order given
    bool powerCutsInWrites = false;    // SIGUSR2 cuts inside the next write
    std::optional<std::uint64_t> seed; // none: a fresh one each run
    std::optional<std::uint16_t> gdbPort;
};

using ParsedBoardOptions = targetio::ParsedCommandLine<BoardOptions>;

// Reads the arguments that follow the program name.
ParsedBoardOptions parseBoardOptions(std::span<const std::string_view> args);

std::string boardUsage();

} // namespace korvel::board
