#pragma once

#include "QtSerialLink.h"

#include <QSerialPort>
#include <QString>

namespace korvel {

// Sorts a failed open into the reasons a user can act on. QSerialPort reports a
// busy port and a forbidden one alike, so the device file itself is consulted.
OpenProblem classifyOpenFailure(const QString& device, QSerialPort::SerialPortError error);

// The same for a port lock that could not be taken (an errno value).
OpenProblem classifyLockFailure(int error);

} // namespace korvel
