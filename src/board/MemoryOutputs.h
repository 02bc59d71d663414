#pragma once

#include "EmulatedChip.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvel::board {

// The chip's flash and EEPROM as raw binary files, whole,
// each replaced in one step: once memory has changed and then stayed unchanged
// for a while of emulated time (a download has paused or ended), and at exit.
class MemoryOutputs {
public:
    MemoryOutputs(std::optional<std::filesystem::path> flash,
                  std::optional<std::filesystem::path> eeprom,
                  std::function<void(const std::string&)> report);

    // Writes the files when memory has been still long enough since it last changed.
    void settle(const EmulatedChip& chip);
    void write(const EmulatedChip& chip);
    bool failed() const { return failed_; }

private:
    void writeFile(const std::optional<std::filesystem::path>& path,
                   const std::vector<std::uint8_t>& bytes);

    std::optional<std::filesystem::path> flash_;
    std::optional<std::filesystem::path> eeprom_;
    std::function<void(const std::string&)> report_;
    std::optional<Cycles> writtenAfter_; // the memory write the files already show
    bool failed_ = false;
};

} // namespace korvel::board
