#pragma once

#include <QString>
#include <string>

namespace korvel {

// An exclusive advisory lock on a serial device, the one other serial programs
// take (flock, LOCK_EX | LOCK_NB), so that two programs never share a line:
// they see the port busy while we hold it, and we see it busy while they do.
// Held from construction until destruction. Windows opens a serial port for
// one program only by itself, so there the lock takes nothing and is held.
class PortLock {
public:
    explicit PortLock(
        const std::string& devicePath); // the system's bytes, as devicePath() gives it
    ~PortLock();
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    bool held() const { return fd_ >= 0; }
    int error() const { return error_; } // errno of the failed open or lock
    QString reason() const;              // the failure as a user reads it

private:
    int fd_ = -1;
    int error_ = 0;
};

} // namespace korvel
