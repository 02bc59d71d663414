#pragma once

#include "SimOptions.h"

namespace korvel::sim {

// Exit statuses of korvel-sim.
inline constexpr int exitClean = 0;   // signal, or the download ended with --exit-after-eof
inline constexpr int exitFailure = 1; // the pseudo-terminal or a file failed
inline constexpr int exitUsage = 2;
inline constexpr int exitVanished = 3; // a vanish fault took the device away

// Runs the simulated target on a pseudo-terminal until a signal, the end of the
// download (--exit-after-eof) or a vanish fault.
int runSimulator(const SimOptions& options);

} // namespace korvel::sim
