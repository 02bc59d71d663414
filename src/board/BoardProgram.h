#pragma once

#include "BoardOptions.h"

namespace korvel::board {

// Exit statuses of korvel-board.
inline constexpr int exitClean = 0;   // stopped by a signal
inline constexpr int exitFailure = 1; // the firmware, the pseudo-terminal or a file failed
inline constexpr int exitUsage = 2;
inline constexpr int exitLostCharacters = 3; // stopped, but the chip lost characters

// Runs the emulated board until SIGTERM, SIGINT or SIGHUP.
int runBoard(const BoardOptions& options);

} // namespace korvel::board
