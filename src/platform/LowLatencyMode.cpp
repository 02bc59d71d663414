#include "LowLatencyMode.h"

#ifdef __linux__
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

namespace korvel {

#ifdef __linux__

LowLatencyMode::LowLatencyMode(PortHandle port) : port_(port) {
    serial_struct serial{};
    if (::ioctl(port_, TIOCGSERIAL, &serial) != 0) return; // not a serial driver
    if (serial.flags & ASYNC_LOW_LATENCY) return;          // already on: nothing to undo
    const int previous = serial.flags;
    serial.flags |= ASYNC_LOW_LATENCY;
    if (::ioctl(port_, TIOCSSERIAL, &serial) == 0) previousFlags_ = previous;
}

LowLatencyMode::~LowLatencyMode() {
    if (!previousFlags_) return;
    serial_struct serial{};
    // A device that vanished has nothing left to restore.
    if (::ioctl(port_, TIOCGSERIAL, &serial) != 0) return;
    serial.flags = *previousFlags_;
    ::ioctl(port_, TIOCSSERIAL, &serial);
}

#else

LowLatencyMode::LowLatencyMode(PortHandle port) : port_(port) {}
LowLatencyMode::~LowLatencyMode() = default;

#endif

} // namespace korvel
