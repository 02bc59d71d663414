/*
 * POSIX wording for port names in --help, and the closing hint for --list-ports.
 */
#include "PortNaming.h"

namespace korvel {

const char* const portNameExamples =
    "a path such as /dev/ttyUSB0 or ./link, or a name such as ttyUSB0 (in /dev)";

const char* const unlistedPortsHint =
    "Pseudo-terminals (such as korvel-sim's) are not listed: give their path to --port.\n";

} // namespace korvel
