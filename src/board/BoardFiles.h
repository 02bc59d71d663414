#pragma once

#include "BoardOptions.h"
#include "Chip.h"

#include <filesystem>
#include <optional>

namespace korvel::board {

// What the board reads before it starts and where it writes the chip's memory.
struct BoardFiles {
    ChipImages images;
    std::optional<std::filesystem::path> flashOut;
    std::optional<std::filesystem::path> eepromOut;
};

// Reads the images the options name (the chip's standard bootloader when none
// is named) and checks the outputs against them. Throws ImageFileError.
BoardFiles readBoardFiles(const BoardOptions& options);

} // namespace korvel::board
