#include "Rig.h"

#ifdef _WIN32
#include <cstdint>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#else
#include <filesystem>
#include <iterator>
#endif

namespace korvel::test {

#ifdef _WIN32

// The standard library's file streams open files through the C runtime, so its
// descriptor table shows them. (The process's handle count would include them
// too, but Wine does not keep it.) Asking about an unused descriptor counts as
// an invalid parameter, which would end the process unless ignored.
int openFileCount() {
    const auto previous = ::_set_invalid_parameter_handler(
        [](const wchar_t*, const wchar_t*, const wchar_t*, unsigned, std::uintptr_t) {});
    int count = 0;
    for (int fd = 0; fd < ::_getmaxstdio(); ++fd)
        if (::_get_osfhandle(fd) != -1) ++count;
    ::_set_invalid_parameter_handler(previous);
    return count;
}

#else

int openFileCount() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                          std::filesystem::directory_iterator{}));
}

#endif

} // namespace korvel::test
