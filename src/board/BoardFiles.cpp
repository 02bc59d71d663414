/*
 * Reads the files a board starts from and builds the chip from them. readBoardFiles reads the
 * bootloader (the one named, or the chip's standard one), then the optional flash and EEPROM
 * images, each bounded by the chip's memory size, and keeps the name each is shown by. Every file
 * it read is then set against the requested outputs. chipWithImages takes that result, using the
 * images to build the chip and the names to say which file the chip could not take.
 */
#include "BoardFiles.h"

#include "FirmwareFiles.h"
#include "ImageFiles.h"

#include <vector>

namespace korvel::board {

namespace fs = std::filesystem;

namespace {

// Only the standard path is checked here, through the error_code overload, so a filesystem error
// counts as absent and gives this message instead of a filesystem_error.
NamedFile bootloaderFile(const BoardOptions& options) {
    if (options.bootloader) return {"--bootloader", *options.bootloader};
    const fs::path standard = defaultBootloader(*options.chip);
    std::error_code error;
    if (!fs::exists(standard, error))
        throw ImageFileError("the standard bootloader of the " + std::string(options.chip->title) +
                             " is not there (" + standard.string() +
                             "); name one with --bootloader FILE.hex");
    return {"--bootloader", standard};
}

} // namespace

BoardFiles readBoardFiles(const BoardOptions& options) {
    const ChipModel& chip = *options.chip;
    // read.back() is always the file just added, so each image and its shown name come from one
    // NamedFile.
    std::vector<NamedFile> read{bootloaderFile(options)};
    BoardFiles files;
    files.images.bootloader = readImageFile(read.back(), chip.flashSize);
    files.bootloaderName = read.back().shown();
    if (options.flash) {
        read.push_back({"--flash", *options.flash});
        files.images.application = readImageFile(read.back(), chip.flashSize);
        files.applicationName = read.back().shown();
    }
    if (options.eeprom) {
        read.push_back({"--eeprom", *options.eeprom});
        files.images.eeprom = readImageFile(read.back(), chip.eepromSize);
        files.eepromName = read.back().shown();
    }

    // Each output is checked against every file read plus the other output and --link, so with
    // --flash-out x.bin --eeprom-out x.bin each sees the other's path; an output not given stays
    // empty and unchecked.
    const auto output = [&read, &options](const char* option, const std::optional<fs::path>& path,
                                          const std::optional<fs::path>& other,
                                          const char* otherOption) {
        if (!path) return std::optional<fs::path>();
        std::vector<NamedFile> others = read;
        if (other) others.push_back({otherOption, *other});
        if (options.link) others.push_back({"--link", *options.link});
        return std::optional<fs::path>(checkedOutputPath({option, *path}, others));
    };
    files.flashOut = output("--flash-out", options.flashOut, options.eepromOut, "--eeprom-out");
    files.eepromOut = output("--eeprom-out", options.eepromOut, options.flashOut, "--flash-out");
    return files;
}

// Bootloader, like any value outside the switch, ends at the last return.
const std::string& BoardFiles::nameOf(ChipImage image) const {
    switch (image) {
    case ChipImage::Application:
        return applicationName;
    case ChipImage::Eeprom:
        return eepromName;
    case ChipImage::Bootloader:
        break;
    }
    return bootloaderName;
}

EmulatedChip chipWithImages(const BoardOptions& options, const BoardFiles& files, Random& random) {
    try {
        return EmulatedChip(*options.chip, files.images, random);
    } catch (const ImageFitError& error) {
        throw ChipError(files.nameOf(error.image) + " " + error.problem);
    }
}

} // namespace korvel::board
