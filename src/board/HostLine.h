#pragma once

#include <optional>

namespace korvel::board {

// How the host has set up its end of the line, as its terminal settings say:
// the host sets them when it opens the port, and they stay with the device.
struct HostLine {
    unsigned sendRate = 38400;    // baud of the host's transmitter
    unsigned receiveRate = 38400; // and of its receiver
    // IGNPAR: the host's terminal drops a character that came with a framing
    // error; otherwise it hands over a 0 byte in its place.
    bool dropsFramingErrors = false;
};

// The settings of the pseudo-terminal whose master is `masterFd` (the master
// reads the device's own). None when they cannot be read, or name no rate.
std::optional<HostLine> readHostLine(int masterFd);

} // namespace korvel::board
