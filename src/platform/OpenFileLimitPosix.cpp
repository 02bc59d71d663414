#include "OpenFileLimit.h"

#include <cstdint>
#include <filesystem>
#include <sys/resource.h>
#include <system_error>

namespace korvel {

std::size_t raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return SIZE_MAX;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    if (limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t openFileCount() {
    for (const char* folder : {"/proc/self/fd", "/dev/fd"}) {
        std::error_code error;
        std::size_t count = 0;
        for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error))
            ++count; // the listing's own descriptor among them: one to spare
        if (!error && count > 0) return count;
    }
    return 3;
}

} // namespace korvel
