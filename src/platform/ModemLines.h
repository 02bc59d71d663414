#pragma once

#include "PortHandle.h"
#include "ResetLines.h"

#include <string>

namespace korvel {

enum class ModemLinesSet { Done, NoSuchLines, Failed };

// Asserts (TIOCMBIS, EscapeCommFunction SETDTR/SETRTS) or releases (TIOCMBIC,
// CLRDTR/CLRRTS) DTR and/or RTS of an open port, as
// QSerialPort::setDataTerminalReady(true/false) and setRequestToSend() would,
// but without going through QSerialPort's error signal: a port without modem
// lines (a pseudo-terminal answers ENOTTY or EINVAL) is an answer here, not
// a broken line.
ModemLinesSet setModemLines(PortHandle port, ResetLines lines, bool asserted);

// The system's reason for the last Failed, right after it.
std::string modemLinesFailure();

} // namespace korvel
