#include "ModemLines.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <system_error>

namespace korvel {

ModemLinesSet setModemLines(PortHandle port, ResetLines lines, bool asserted) {
    const bool dtr = lines == ResetLines::Dtr || lines == ResetLines::Both;
    const bool rts = lines == ResetLines::Rts || lines == ResetLines::Both;
    int bits = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    if (bits == 0 || ::ioctl(port, asserted ? TIOCMBIS : TIOCMBIC, &bits) == 0)
        return ModemLinesSet::Done;
    // A pseudo-terminal has no modem lines: ENOTTY or EINVAL.
    return errno == ENOTTY || errno == EINVAL ? ModemLinesSet::NoSuchLines : ModemLinesSet::Failed;
}

std::string modemLinesFailure() {
    return std::generic_category().message(errno);
}

} // namespace korvel
