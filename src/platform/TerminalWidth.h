#pragma once

#include <cstddef>

namespace korvel {

// How many columns the terminal behind standard error shows; 80 when it is
// none or does not say.
std::size_t terminalWidth();

} // namespace korvel
