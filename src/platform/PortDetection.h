#pragma once

#include "DetectedPort.h"

#include <functional>
#include <vector>

namespace korvel {

// Asks the system which serial ports there are right now. Injected where it is
// used, so that tests can offer ports this machine does not have.
using PortDetection = std::function<std::vector<DetectedPort>()>;

// The serial ports the system lists, each with its /dev/serial/by-id name
// where udev made one, in the system's order.
std::vector<DetectedPort> detectSerialPorts();

} // namespace korvel
