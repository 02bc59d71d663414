#include "AppendFile.h"

#include <fcntl.h>

namespace korvel {

int openForAppending(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

} // namespace korvel
