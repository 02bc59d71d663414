#pragma once

#include "DetectedPort.h"

#include <string>
#include <vector>

namespace korvel::cli {

// The serial ports of this machine with their descriptions, for --list-ports:
// one line per port for people.
std::string portListText(const std::vector<DetectedPort>& ports);

// The same as JSON Lines for --list-ports --json: one object per port, with
// "device", "description", "maker", "serialNumber" and "byIdPath", each null
// where the system tells nothing; no line at all when there is no port.
std::string portListJson(const std::vector<DetectedPort>& ports);

} // namespace korvel::cli
