#pragma once

#include <cstddef>

namespace korvel {

// Raises this process's limit on open files (the soft RLIMIT_NOFILE) as far as
// the system lets it (the hard limit), and gives the limit then in force;
// SIZE_MAX where there is no such limit to speak of.
std::size_t raiseOpenFileLimit();

// How many descriptors this process holds open now (at least the standard three).
std::size_t openFileCount();

} // namespace korvel
