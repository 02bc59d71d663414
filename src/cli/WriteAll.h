#pragma once

#include <string_view>

namespace korvel::cli {

// Writes all of `bytes` to `fd`, going on after interruptions; gives up
// quietly when the other end is gone (nowhere left to report to).
// Returns false when not everything could be written.
bool writeAll(int fd, std::string_view bytes);

} // namespace korvel::cli
