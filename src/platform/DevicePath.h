#pragma once

#include <QString>

namespace korvel {

// The file a port name opens. QSerialPort looks up every name that does not
// start with "/" (or "./") under /dev, so "dir/ttyX" would open /dev/dir/ttyX:
// here a bare name (ttyUSB0) lives in /dev, and a name with a "/" in it is a
// path, a relative one taken from the current folder. On Windows names (COM3)
// pass unchanged.
QString devicePath(const QString& name);

} // namespace korvel
