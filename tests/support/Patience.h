#pragma once

#include <chrono>

namespace korvel::testing {

// How long a test waits for something that must come before it calls the
// program hung. It bounds a broken program; it never measures a working one,
// so it is far beyond what a busy machine or a sanitizer build needs (speed
// is measured in bench/), and still below ctest's limit for one test.
inline constexpr std::chrono::milliseconds patience{60'000};
inline constexpr int patienceMs = static_cast<int>(patience.count());

} // namespace korvel::testing
