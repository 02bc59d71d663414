#pragma once

#include "CommandLine.h"
#include "ExitStatus.h"

namespace korvel::cli {

// One download as the command line asked for it, from the port to the exit status.
ExitStatus runDownload(const Options& options);

} // namespace korvel::cli
