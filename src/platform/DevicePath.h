#pragma once

#include <QString>
#include <optional>
#include <string>

namespace korvel {

// The file a port name opens, in the system's bytes. QSerialPort looks up every
// name that does not start with "/" (or "./") under /dev, so "dir/ttyX" would
// open /dev/dir/ttyX: here a bare name (ttyUSB0) lives in /dev, and a name with
// a "/" in it is a path, a relative one taken from the current folder. On
// Windows names (COM3) pass unchanged.
std::string devicePath(const std::string& name);

// The name QSerialPort is given to open the device at `path`. It takes text and
// hands the system QFile::encodeName of it, which cannot give back every byte
// string (a link named "port-caf\xE9" is no UTF-8): such a path is passed on as
// the device it leads to, whose name in /dev is plain ASCII. None when neither
// name survives the round trip.
std::optional<QString> serialPortName(const std::string& path);

} // namespace korvel
