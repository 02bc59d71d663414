#pragma once

#include <string>

namespace korvel {

// Opens (or creates) a file for appending bytes as they are, for this process
// only (no child inherits it). Returns its descriptor, or -1 with errno set.
int openForAppending(const std::string& path);

} // namespace korvel
