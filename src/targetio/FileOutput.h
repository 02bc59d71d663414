#pragma once

#include "UniqueFd.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace korvel::targetio {

// Replaces `path` in one step: a reader sees the old file or the new one,
// never half of it. Throws std::system_error.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// A file that every received byte is appended to, as it came.
class ByteLog {
public:
    explicit ByteLog(const std::filesystem::path& path); // throws std::system_error
    void append(std::string_view bytes);                 // throws std::system_error

private:
    UniqueFd fd_;
};

} // namespace korvel::targetio
