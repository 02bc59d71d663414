#pragma once

#include <QSerialPort>
#include <utility>

namespace korvel {

// The system's own handle of an open serial port, as QSerialPort::handle()
// gives it: a file descriptor, or on Windows a HANDLE.
using PortHandle = decltype(std::declval<const QSerialPort&>().handle());

} // namespace korvel
