#pragma once

#include "MemoryImage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace korvel::board {

// An image or output file the board cannot use: the message names the option
// and the file.
struct ImageFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A file as the command line named it.
struct NamedFile {
    std::string option; // "--flash"
    std::filesystem::path path;

    std::string shown() const { return option + " " + path.string(); }
};

// The longest Intel HEX file that can describe a memory of `memorySize` bytes
// (a record for every byte, with room to spare for address records and blank
// lines); anything longer is no image of it.
std::uint64_t longestImageFile(std::uint32_t memorySize);

// Reads and decodes an Intel HEX file, only when it is a regular file no
// longer than longestImageFile(memorySize). Throws ImageFileError.
hex::MemoryImage readImageFile(const NamedFile& file, std::uint32_t memorySize);

// Where to write the chip's memory for `output` (through any symbolic link,
// dangling too, so that the link stays): a regular file or none yet in a
// folder that is there and writable, never a device, a folder, a
// descriptor's name or any of `others` (the images read, the other output,
// the device's link). Throws ImageFileError.
std::filesystem::path checkedOutputPath(const NamedFile& output, std::span<const NamedFile> others);

} // namespace korvel::board
