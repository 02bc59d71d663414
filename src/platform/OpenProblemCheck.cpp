#include "OpenProblemCheck.h"

#include <cerrno>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace korvel {

OpenProblem classifyOpenFailure(const std::string& devicePath, QSerialPort::SerialPortError error) {
#ifndef _WIN32
    if (::access(devicePath.c_str(), F_OK) != 0) return OpenProblem::NotFound;
    if (::access(devicePath.c_str(), R_OK | W_OK) != 0) return OpenProblem::PermissionDenied;
#else
    Q_UNUSED(devicePath);
#endif
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return OpenProblem::NotFound;
    case QSerialPort::PermissionError:
        // Readable and writable for us, yet refused: another program holds it.
        // (Windows says "access denied" for a port open elsewhere.)
        return OpenProblem::Busy;
    default:
        return OpenProblem::Other;
    }
}

OpenProblem classifyLockFailure(int error) {
    switch (error) {
    case EWOULDBLOCK:
    case EBUSY: // the device is open in exclusive mode elsewhere
        return OpenProblem::Busy;
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return OpenProblem::NotFound;
    case EACCES:
    case EPERM:
        return OpenProblem::PermissionDenied;
    default:
        return OpenProblem::Other;
    }
}

} // namespace korvel
