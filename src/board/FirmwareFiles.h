#pragma once

#include <filesystem>

namespace korvel::board {

// The standard bootloader build at 19200 baud: where the package installs it
// beside the programs (../share/korvel-bootloader/firmware), or else where the
// build puts it beside its bin folder (../firmware).
std::filesystem::path defaultBootloader();

} // namespace korvel::board
