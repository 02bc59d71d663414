#pragma once
// How many file descriptors this process holds: a reader that leaves its file
// open shows up as one more after it returns.

#include <filesystem>

namespace korvel::fuzz {

inline int openFileCount() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

} // namespace korvel::fuzz
