#pragma once

#include "SerialLink.h"

#include <string>

namespace korvel {

// Where korvel-load sends a user whose device does not exist.
inline constexpr const char* listPortsAdvice = "korvel-load --list-ports shows the serial ports.";

// The line after "Error encountered while accessing the com port." that says
// what the system reported and what the user can do about it. Each front end
// names its own way to the list of ports for a device that does not exist.
std::string openFailureReason(const std::string& device, OpenProblem problem,
                              const std::string& systemText,
                              const std::string& missingDeviceAdvice = listPortsAdvice);

} // namespace korvel
