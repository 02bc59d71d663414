#pragma once

#include "BoardOptions.h"
#include "EmulatedChip.h"
#include "Random.h"

#include <filesystem>
#include <optional>
#include <string>

namespace korvel::board {

// What the board reads before it starts and where it writes the chip's memory.
struct BoardFiles {
    ChipImages images;
    // How messages name the images: "--flash app.hex".
    std::string bootloaderName;
    std::string applicationName;
    std::string eepromName;
    std::optional<std::filesystem::path> flashOut;
    std::optional<std::filesystem::path> eepromOut;

    const std::string& nameOf(ChipImage image) const;
};

// Reads the images the options name (the chip's standard bootloader when none
// is named) and checks the outputs against them. Throws ImageFileError.
BoardFiles readBoardFiles(const BoardOptions& options);

// The options' chip with the files' images in it; an image it cannot take is
// named by its option and file. Throws ChipError.
EmulatedChip chipWithImages(const BoardOptions& options, const BoardFiles& files, Random& random);

} // namespace korvel::board
