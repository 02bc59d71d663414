#pragma once

#include "HexAddressing.h"
#include "HexRecord.h"
#include "MemoryImage.h"

#include <cstdint>
#include <string_view>

namespace korvel::sim {

enum class Memory { Flash, Eeprom };

// What the bootloader makes of one record.
enum class RecordVerdict {
    Accepted,  // "~"
    Garbled,   // "-": bad checksum, length, digit or form
    Refused,   // "%": outside the memory, or a type the bootloader cannot handle
    EndOfFile, // the file is complete
};

struct Judgement {
    RecordVerdict verdict = RecordVerdict::Garbled;
    hex::ParsedRecord parsed;
};

// The target's two memories and the file being written into one of them.
class TargetMemory {
public:
    TargetMemory(std::uint64_t flashSize, std::uint64_t eepromSize)
        : flashSize_(flashSize), eepromSize_(eepromSize) {}

    // Starts a file for `memory`: addresses start again at base 0.
    void beginFile(Memory memory);
    Memory selected() const { return selected_; }

    // Judges a record against the file's memory without changing anything.
    Judgement judge(std::string_view text) const;
    // Carries out a record that judge() accepted.
    void apply(const hex::HexRecord& record);

    const hex::MemoryImage& flash() const { return flash_; }
    const hex::MemoryImage& eeprom() const { return eeprom_; }

private:
    std::uint64_t capacity() const { return selected_ == Memory::Flash ? flashSize_ : eepromSize_; }

    std::uint64_t flashSize_;
    std::uint64_t eepromSize_;
    hex::MemoryImage flash_;
    hex::MemoryImage eeprom_;
    Memory selected_ = Memory::Flash;
    hex::HexAddressing addressing_;
};

} // namespace korvel::sim
