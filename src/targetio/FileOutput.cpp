/*
 * Writes whole buffers to descriptors, retrying short and interrupted writes, and builds two
 * things on that: a whole-file replace through a temporary file, and an append-only byte log.
 * Every failure is thrown as std::system_error carrying errno.
 */
#include "FileOutput.h"

#include "SystemError.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel::targetio {

namespace {

void writeAll(int fd, const char* data, std::size_t size, const std::string& what) {
    // write may take fewer bytes than asked, so the loop moves past what went out and tries again
    // with the rest.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            throwSystemError(what);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

} // namespace

void writeFileAtomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::string temporary = path.string() + ".XXXXXX";
    // mkstemp replaces the X's in place, so temporary then holds the new file's real name, in the
    // same directory as path, so the rename stays inside one file system.
    UniqueFd fd(mkstemp(temporary.data()));
    if (!fd.valid()) throwSystemError("cannot create a file beside " + path.string());
    // Any failure in these steps unlinks the temporary file before rethrowing, so no half-written
    // file is left beside path.
    try {
        writeAll(fd.get(), reinterpret_cast<const char*>(bytes.data()), bytes.size(),
                 "cannot write " + temporary);
        if (fchmod(fd.get(), 0644) != 0) throwSystemError("cannot set the mode of " + temporary);
        // A failing close can be the first report of a failed write.
        if (::close(fd.release()) != 0) throwSystemError("cannot write " + temporary);
        if (std::rename(temporary.c_str(), path.c_str()) != 0)
            throwSystemError("cannot replace " + path.string());
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

// O_APPEND puts every write at the current end, so bytes from earlier runs stay and new ones
// follow them.
ByteLog::ByteLog(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
    if (!fd_.valid()) throwSystemError("cannot open the log " + path.string());
}

void ByteLog::append(std::string_view bytes) {
    writeAll(fd_.get(), bytes.data(), bytes.size(), "cannot write the log");
}

} // namespace korvel::targetio
