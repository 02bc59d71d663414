#pragma once

#include <cstddef>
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

    // A file the download refuses before anything is sent.
    bool refused() const { return allRecords && !problems.empty(); }
};

// Checks one file line by line, as it is fed: characters, length, byte count,
// checksum, record type, the length each type needs, one end-of-file record
// with nothing after it, and no more lines than the download's line counter
// can take.
class HexChecker {
public:
    void line(std::string_view text);
    HexFileCheck finish(); // after the last line

private:
    void problem(std::string what);
    void checkRecord(std::string_view text);

    int lineNumber_ = 0;
    bool anyRecord_ = false;
    bool allRecords_ = true;
    int endRecordLine_ = 0; // 0 until the end-of-file record was seen
    bool afterEndReported_ = false;
    std::vector<HexProblem> problems_;
};

// Reads the file named `path` once, whole. Throws FileError when it cannot be
// read (missing, no regular file, a line longer than any file may hold).
HexFileCheck checkHexFile(const std::string& path);

// "app.hex, line 17: the checksum is 3A; the record needs 3B."
std::string describeHexProblem(const std::string& fileName, const HexProblem& problem);

} // namespace korvel
