#pragma once

#include "CommandLine.h"
#include "ExitStatus.h"

namespace korvel::cli {

// The download the command line asked for, on every target it names at once,
// from the ports to the exit status.
ExitStatus runDownload(const Options& options);

} // namespace korvel::cli
