#pragma once

#include "ChipModel.h"

#include <filesystem>
#include <string>

namespace korvel::board {

// The file name of the standard bootloader build at 19200 baud for `model`.
std::string defaultBootloaderName(const ChipModel& model);

// Where that build is: where the package installs it beside the programs
// (../share/korvel-bootloader/firmware), or else where the build puts it beside
// its bin folder (../firmware). The installed place when neither has it.
std::filesystem::path defaultBootloader(const ChipModel& model);

} // namespace korvel::board
