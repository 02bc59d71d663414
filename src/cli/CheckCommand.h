#pragma once

#include "ExitStatus.h"

#include <string>
#include <vector>

namespace korvel::cli {

// korvel-load --check: each file read whole as Intel HEX, without a port, one
// line per problem on standard error. Success when every file is sound.
ExitStatus checkFiles(const std::vector<std::string>& files);

} // namespace korvel::cli
