#pragma once

#include "QtSerialLink.h"

#include <QSerialPort>
#include <string>

namespace korvel {

// Sorts a failed open into the reasons a user can act on. QSerialPort reports a
// busy port and a forbidden one alike, so the device file itself is consulted.
// `devicePath` is the path that was opened, in the system's bytes.
OpenProblem classifyOpenFailure(const std::string& devicePath, QSerialPort::SerialPortError error);

// The same for a port lock that could not be taken (an errno value).
OpenProblem classifyLockFailure(int error);

} // namespace korvel
