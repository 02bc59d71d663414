#include "DirectWrite.h"

namespace korvel {

// Writes to the port go through QSerialPort, which does not block on Windows.
bool writesWithoutBlocking(PortHandle) {
    return false;
}

std::size_t writeWhatFits(PortHandle, std::string_view) {
    return 0;
}

} // namespace korvel
