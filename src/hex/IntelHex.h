#pragma once

#include "MemoryImage.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::hex {

struct HexDecodeError {
    std::size_t line = 0; // 1-based line of the file; 0 when the file itself could not be read
    std::string message;
};

struct DecodedHex {
    MemoryImage image;
    bool endOfFile = false; // an end-of-file record was found (lines after it are ignored)
    std::optional<HexDecodeError> error;

    bool ok() const { return !error; }
};

// Decodes an Intel HEX text into the memory image it describes. Lines end at
// CR, CR LF or LF; empty lines are skipped. Types 00 to 05 are understood
// (03 and 05 carry a start address and change no memory). Decoding stops at the
// first bad record, with its line number in `error`.
DecodedHex decodeIntelHex(std::string_view text);
DecodedHex decodeIntelHexFile(const std::filesystem::path& path);

} // namespace korvel::hex
