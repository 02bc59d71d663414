#include "ModemLines.h"

#include <system_error>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <sys/ioctl.h>
#endif

namespace korvel {

namespace {

bool hasDtr(ResetLines lines) {
    return lines == ResetLines::Dtr || lines == ResetLines::Both;
}

bool hasRts(ResetLines lines) {
    return lines == ResetLines::Rts || lines == ResetLines::Both;
}

} // namespace

#ifdef Q_OS_WIN

ModemLinesSet setModemLines(PortHandle port, ResetLines lines, bool asserted) {
    auto set = [&](DWORD assert, DWORD release) {
        return ::EscapeCommFunction(port, asserted ? assert : release) != 0;
    };
    const bool done =
        (!hasDtr(lines) || set(SETDTR, CLRDTR)) && (!hasRts(lines) || set(SETRTS, CLRRTS));
    if (done) return ModemLinesSet::Done;
    const DWORD error = ::GetLastError();
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED
               ? ModemLinesSet::NoSuchLines
               : ModemLinesSet::Failed;
}

std::string modemLinesFailure() {
    return std::system_category().message(static_cast<int>(::GetLastError()));
}

#else

ModemLinesSet setModemLines(PortHandle port, ResetLines lines, bool asserted) {
    int bits = (hasDtr(lines) ? TIOCM_DTR : 0) | (hasRts(lines) ? TIOCM_RTS : 0);
    if (bits == 0 || ::ioctl(port, asserted ? TIOCMBIS : TIOCMBIC, &bits) == 0)
        return ModemLinesSet::Done;
    return errno == ENOTTY || errno == EINVAL ? ModemLinesSet::NoSuchLines : ModemLinesSet::Failed;
}

std::string modemLinesFailure() {
    return std::generic_category().message(errno);
}

#endif

} // namespace korvel
