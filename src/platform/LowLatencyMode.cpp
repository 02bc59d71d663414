#include "LowLatencyMode.h"

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace korvel {

#ifdef __linux__

LowLatencyMode::LowLatencyMode(int fd) : fd_(fd) {
    serial_struct serial{};
    if (::ioctl(fd_, TIOCGSERIAL, &serial) != 0) return; // not a serial driver
    if (serial.flags & ASYNC_LOW_LATENCY) return;        // already on: nothing to undo
    const int previous = serial.flags;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(fd_, TIOCSSERIAL, &serial) == 0) previousFlags_ = previous;
}

LowLatencyMode::~LowLatencyMode() {
    if (!previousFlags_) return;
    serial_struct serial{};
    // A device that vanished has nothing left to restore.
    if (::ioctl(fd_, TIOCGSERIAL, &serial) != 0) return;
    serial.flags = *previousFlags_;
    ::ioctl(fd_, TIOCSSERIAL, &serial);
}

#else

LowLatencyMode::LowLatencyMode(int fd) : fd_(fd) {}
LowLatencyMode::~LowLatencyMode() = default;

#endif

} // namespace korvel
