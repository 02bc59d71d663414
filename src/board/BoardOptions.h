#pragma once

#include "LongOptions.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvel::board {

enum class Speed {
    Real, // emulated time in step with the clock
    Max,  // as fast as the host can emulate
};

struct BoardOptions {
    std::optional<std::filesystem::path> link;
    std::optional<std::filesystem::path> bootloader; // the installed standard build when not given
    std::optional<std::filesystem::path> flash;
    std::optional<std::filesystem::path> eeprom;
    std::optional<std::filesystem::path> flashOut;
    std::optional<std::filesystem::path> eepromOut;
    bool resetOnOpen = false;
    Speed speed = Speed::Real;
    bool quiet = false;
};

using ParsedBoardOptions = sim::ParsedCommandLine<BoardOptions>;

// Reads the arguments that follow the program name.
ParsedBoardOptions parseBoardOptions(std::span<const std::string_view> args);

std::string_view boardUsage();

} // namespace korvel::board
