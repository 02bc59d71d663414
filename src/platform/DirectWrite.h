#pragma once

#include "PortHandle.h"

#include <cstddef>
#include <string_view>

namespace korvel {

// Whether writes to the open port return at once instead of blocking when the
// device cannot take more. Never on Windows: there every write goes through
// QSerialPort's own (overlapped) path.
bool writesWithoutBlocking(PortHandle port);

// Writes as much of `bytes` to the non-blocking port as it takes now, retrying
// only when a signal interrupts. Returns the number of bytes written; 0 when
// the device is full or the write fails, so that the caller's slower path
// meets the same condition and reports it.
std::size_t writeWhatFits(PortHandle port, std::string_view bytes);

} // namespace korvel
