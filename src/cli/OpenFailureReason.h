#pragma once

#include "QtSerialLink.h"

#include <string>

namespace korvel::cli {

// The line after "Error encountered while accessing the com port." that says
// what the system reported and what the user can do about it.
std::string openFailureReason(const std::string& device, OpenProblem problem,
                              const std::string& systemText);

} // namespace korvel::cli
