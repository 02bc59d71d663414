#pragma once

#include "LineReader.h"

#include <string>
#include <string_view>

namespace korvel {

// What of a data file's line is a record, read the same way by the HEX check
// and by the transfer, so that the line the bootloader gets is exactly the one
// the check read. Editors and tools add what belongs to no record: a UTF-8 byte
// order mark before the first line, blanks and tabs around a record or as a
// line of their own, and (DOS-era tools) a Ctrl-Z (0x1A) after the last
// record. All of that is dropped; a line of blanks alone is an empty line. A
// line that is no record (no ':' after its blanks) stays as it stands.
std::string_view dataLineText(std::string_view line, bool firstLine, bool lastLine);

// A data file's lines as dataLineText gives them, empty ones included (they
// count as lines, but are never sent).
class DataFileLines {
public:
    explicit DataFileLines(const std::string& path); // throws FileError

    // The next line into `text`; false at the end of the file. A line too long
    // to read throws LineTooLong.
    bool next(std::string& text);
    void rewind();

private:
    LineReader file_;
    std::string line_;
    bool firstLine_ = true;
};

} // namespace korvel
