#include "ModemLines.h"
#include "SystemErrorText.h"

#include <windows.h>

namespace korvel {

ModemLinesSet setModemLines(PortHandle port, ResetLines lines, bool asserted) {
    auto set = [&](DWORD assert, DWORD release) {
        return ::EscapeCommFunction(port, asserted ? assert : release) != 0;
    };
    const bool dtr = lines == ResetLines::Dtr || lines == ResetLines::Both;
    const bool rts = lines == ResetLines::Rts || lines == ResetLines::Both;
    if ((!dtr || set(SETDTR, CLRDTR)) && (!rts || set(SETRTS, CLRRTS))) return ModemLinesSet::Done;
    // A port without the lines (Wine's COM port on a pseudo-terminal answers
    // ERROR_NOT_SUPPORTED) is an answer, not a broken line.
    const DWORD error = ::GetLastError();
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED
               ? ModemLinesSet::NoSuchLines
               : ModemLinesSet::Failed;
}

std::string modemLinesFailure() {
    return systemErrorText(::GetLastError());
}

} // namespace korvel
