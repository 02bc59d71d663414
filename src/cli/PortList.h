#pragma once

#include <string>

namespace korvel::cli {

// The serial ports of this machine with their descriptions, for --list-ports.
std::string portListText();

} // namespace korvel::cli
