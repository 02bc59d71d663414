#include "FileIdentity.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

bool isNullDevice(const struct stat& file) {
    struct stat null {};
    return S_ISCHR(file.st_mode) && ::stat("/dev/null", &null) == 0 && file.st_rdev == null.st_rdev;
}

FileIdentity identity(const struct stat& file) {
    PathKind kind = PathKind::Other;
    if (S_ISREG(file.st_mode))
        kind = PathKind::Regular;
    else if (isNullDevice(file))
        kind = PathKind::NullDevice;
    else if (S_ISFIFO(file.st_mode))
        kind = PathKind::Fifo;
    else if (S_ISDIR(file.st_mode))
        kind = PathKind::Folder;
    else if (S_ISSOCK(file.st_mode))
        kind = PathKind::Socket;
    else if (S_ISCHR(file.st_mode) || S_ISBLK(file.st_mode))
        kind = PathKind::Device;
    return {kind, static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino)};
}

} // namespace

const char* const specialTraceNames = "/dev/null, /dev/stdout, /dev/stderr or /dev/fd/N";

std::optional<FileIdentity> identityOfPath(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return std::nullopt;
    return identity(file);
}

std::optional<FileIdentity> identityOf(int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0) return std::nullopt;
    return identity(file);
}

std::variant<UniqueFd, FileOpenError> openForAppendingNow(const std::string& path) {
    UniqueFd fd(::open(path.c_str(),
                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
    if (!fd.valid()) return FileOpenError{std::strerror(errno)};
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::optional<int> givenDescriptor(const std::string& path) {
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.starts_with(prefix)) continue;
        const std::string number = path.substr(prefix.size());
        if (number.empty() || number.size() > 9 ||
            !std::all_of(number.begin(), number.end(),
                         [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        return std::stoi(number);
    }
    return std::nullopt;
}

std::variant<UniqueFd, FileOpenError> duplicateForWriting(int given) {
    UniqueFd fd(::fcntl(given, F_DUPFD_CLOEXEC, 3));
    if (!fd.valid()) return FileOpenError{std::strerror(errno)};
    if ((::fcntl(fd.get(), F_GETFL) & O_ACCMODE) == O_RDONLY)
        return FileOpenError{std::strerror(EBADF)};
    return fd;
}

} // namespace korvel
