#pragma once

#include "ChipMemories.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// One thing wrong with a file that is to be sent as Intel HEX.
struct HexProblem {
    int line = 0;     // from 1 as an editor counts, empty lines included; 0: the whole file
    std::string what; // "the checksum is 3A; the record needs 3B"

    bool operator==(const HexProblem&) const = default;
};

// What reading a whole data file found: whether it is Intel HEX at all, and
// the first problem of each faulty line.
struct HexFileCheck {
    // Some line is not empty and every line that is not empty starts with ':'.
    // Only such a file is held to the rules; any other is sent as it stands.
    bool allRecords = false;
    // In line order: the first problem of each faulty record, the first line
    // that is no record, a record after the end once.
    std::vector<HexProblem> problems;
    // Some line is a record of type 01, sound or not: the bootloader is told
    // where the file ends.
    bool hasEndRecord = false;
    // A line longer than any line may be (the last problem): nothing after it
    // was read, and no download can send the file.
    bool lineTooLong = false;
    // Some line is a data record with at least one byte, sound or not.
    bool hasDataRecord = false;

    // A file the download refuses before anything is sent, and why: a record's
    // problem, or the line too long to send.
    bool refused() const { return lineTooLong || (allRecords && !problems.empty()); }
    const HexProblem& refusal() const { return lineTooLong ? problems.back() : problems.front(); }
};

enum class HexMemory { Flash, Eeprom };

// Which memory a file is for, and of which chip: data outside what our
// bootloader writes there is a problem.
struct HexDestination {
    using Memory = HexMemory;
    const ChipMemories& chip;
    Memory memory;
};

// Checks one file line by line, as it is fed (the text that is sent, see
// dataLineText): characters, length, byte count, checksum, record type, the
// length each type needs, one end-of-file record with nothing after it, no more
// lines than the download's line counter can take; told the memory, that a
// flash file writes something (an EEPROM file may be empty); told the chip too,
// where each data record writes.
class HexChecker {
public:
    HexChecker() = default;
    explicit HexChecker(HexMemory memory) : memory_(memory) {}
    explicit HexChecker(const HexDestination& destination)
        : destination_(&destination), memory_(destination.memory) {}

    void line(std::string_view text);
    void lineTooLong();    // the next line could not be read whole; nothing follows
    HexFileCheck finish(); // after the last line

private:
    void problem(std::string what);
    void checkRecord(std::string_view text);
    void checkDestination(std::uint32_t first, std::uint32_t count);

    const HexDestination* destination_ = nullptr;
    std::optional<HexMemory> memory_;
    bool anyDataRecord_ = false;
    int lineNumber_ = 0;
    bool anyRecord_ = false;
    bool allRecords_ = true;
    bool anyEndRecord_ = false;
    bool lineTooLong_ = false;
    int endRecordLine_ = 0; // 0 until a sound end-of-file record was seen
    bool afterEndReported_ = false;
    std::uint32_t addressBase_ = 0; // from the last extended address record
    std::vector<HexProblem> problems_;
};

// Reads the file named `path` once, whole (up to a line too long to read).
// Throws FileError when it cannot be read (missing, no regular file).
HexFileCheck checkHexFile(const std::string& path);
HexFileCheck checkHexFile(const std::string& path, HexMemory memory);
HexFileCheck checkHexFile(const std::string& path, const HexDestination& destination);

// "app.hex, line 17: the checksum is 3A; the record needs 3B." (a question
// keeps its question mark)
std::string describeHexProblem(const std::string& fileName, const HexProblem& problem);

} // namespace korvel
