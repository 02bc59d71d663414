#include "AppendFile.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace korvel {

// The name is in the program's code page, UTF-8 by its manifest.
int openForAppending(const std::string& path) {
    return ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
}

} // namespace korvel
