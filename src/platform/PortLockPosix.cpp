#include "PortLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace korvel {

PortLock::PortLock(const std::string& devicePath) {
    // A descriptor of our own, opened without side effects on the line, so the
    // lock is decided before the port is opened and configured.
    const int fd = ::open(devicePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error_ = errno;
        return;
    }
    int locked;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        error_ = errno;
        ::close(fd);
        return;
    }
    fd_ = fd;
}

PortLock::~PortLock() {
    if (fd_ >= 0) ::close(fd_); // closing the last descriptor releases the lock
}

QString PortLock::reason() const {
    if (error_ == EWOULDBLOCK) return QStringLiteral("it holds an exclusive lock on the device");
    return QString::fromLocal8Bit(std::strerror(error_));
}

} // namespace korvel
