#include "OpenFileLimit.h"

#include <cstdint>

namespace korvel {

// Windows has no limit on a process's handles to speak of (some sixteen
// million), and nothing to raise.
std::size_t raiseOpenFileLimit() {
    return SIZE_MAX;
}

std::size_t openFileCount() {
    return 3;
}

} // namespace korvel
