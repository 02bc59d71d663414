#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace korvel::targetio {

// The failure of a system call, with what was being done when it failed.
[[noreturn]] inline void throwSystemError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace korvel::targetio
