#pragma once

#include <cstddef>
#include <string_view>

namespace korvel {

// Whether writes to `fd` return at once instead of blocking when the device
// cannot take more.
bool writesWithoutBlocking(int fd);

// Writes as much of `bytes` to the non-blocking `fd` as it takes now, retrying
// only when a signal interrupts. Returns the number of bytes written; 0 when
// the device is full or the write fails, so that the caller's slower path
// meets the same condition and reports it.
std::size_t writeWhatFits(int fd, std::string_view bytes);

} // namespace korvel
