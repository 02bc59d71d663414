#pragma once

#include <optional>

namespace korvel {

// --help and --version, answered before any window exists, so that they work
// without a display. Every other argument is left to Qt. Gives the exit status
// when one of them was answered.
std::optional<int> answerInfoOptions(int argc, char* argv[]);

} // namespace korvel
