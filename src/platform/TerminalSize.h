#pragma once

#include <cstddef>

namespace korvel {

struct TerminalSize {
    std::size_t columns = 80;
    std::size_t rows = 24;
};

// What the terminal behind standard error shows; 80 columns by 24 rows where
// it is none or does not say.
TerminalSize terminalSize();

} // namespace korvel
