#pragma once

namespace korvel {

// How this system names serial ports, for --help: "a name such as COM3".
extern const char* const portNameExamples;

// The line --list-ports ends with: which ports it cannot list, and what to do
// then; empty where it lists every port there is.
extern const char* const unlistedPortsHint;

} // namespace korvel
