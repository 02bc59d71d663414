#pragma once

#include <string_view>

namespace korvel {

// What of a data file's line goes to the bootloader. Editors and tools leave
// blanks and tabs behind a record, and DOS-era tools end a file with Ctrl-Z
// (0x1A) after its last record; neither belongs to any record, so neither is
// sent, and the HEX check reads the same text the bootloader gets. A line
// that is no record (no ':' first) goes as it stands.
std::string_view sentText(std::string_view line, bool lastLine);

} // namespace korvel
