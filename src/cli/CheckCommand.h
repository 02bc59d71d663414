#pragma once

#include "CommandLine.h"
#include "ExitStatus.h"

#include <vector>

namespace korvel::cli {

// korvel-load --check: each file read whole as Intel HEX, without a port, one
// line per problem on standard error; told the chip, each record's place is
// checked against what our bootloader writes on it. Success when every file
// is sound.
ExitStatus checkFiles(const std::vector<FileToCheck>& files, const ChipMemories* chip);

} // namespace korvel::cli
