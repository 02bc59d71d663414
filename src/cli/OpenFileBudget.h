#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace korvel::cli {

// How many files a download of `boards` boards holds open at most, beside the
// `openNow` the process holds before it starts.
std::size_t openFilesNeeded(std::size_t boards, bool trace, std::size_t openNow);

// Why the boards cannot all run within `limit` open files, as one line; none
// when they fit. A board that ran short would crash the process (its event
// loop cannot start) or fail for a reason that is not its own, so the run is
// refused before any port opens.
std::optional<std::string> openFileShortfall(std::size_t boards, bool trace, std::size_t openNow,
                                             std::size_t limit);

} // namespace korvel::cli
