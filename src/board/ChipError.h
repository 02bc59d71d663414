#pragma once

#include <stdexcept>
#include <string>

namespace korvel::board {

// A firmware image the chip cannot take, or a chip simavr cannot make.
struct ChipError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ChipImage { Bootloader, Application, Eeprom };

// An image that does not fit the chip: `problem` is what follows the image's
// name ("starts at 0x0000, which is ..."), so that whoever knows where it came
// from can name it. Its message names it as the bootloader, the application or
// the EEPROM contents.
struct ImageFitError : ChipError {
    ImageFitError(ChipImage image, const std::string& problem)
        : ChipError(plainName(image) + " " + problem), image(image), problem(problem) {}

    ChipImage image;
    std::string problem;

private:
    static std::string plainName(ChipImage image) {
        switch (image) {
        case ChipImage::Bootloader:
            return "the bootloader";
        case ChipImage::Application:
            return "the application";
        case ChipImage::Eeprom:
            return "the EEPROM contents";
        }
        return "an image";
    }
};

} // namespace korvel::board
