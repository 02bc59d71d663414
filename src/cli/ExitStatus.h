#pragma once

#include "DownloadResult.h"

#include <vector>

namespace korvel::cli {

// Every exit status of korvel-load, decided here and nowhere else.
enum class ExitStatus : int {
    Success = 0,        // downloaded, or the bootloader's version shown with nothing to send
    Failure = 1,        // any other failure or refusal
    Usage = 2,          // the command line was wrong
    PortNotOpened = 3,  // the port is missing, busy or forbidden
    TargetAbsent = 4,   // the target did not take part (no or the wrong bootloader, no fit)
    TransferFailed = 5, // a line refused and stopped, the target lost or restarted, a file failed
    FileUnreadable = 6, // a data file or the control package could not be read, or a HEX file is bad
    Interrupted = 130   // Ctrl-C
};

// One board's status from the way its download ended.
ExitStatus exitStatusFor(const DownloadResult& result);

// Several boards: the status of the first, in the order given, that did not succeed.
ExitStatus firstFailure(const std::vector<ExitStatus>& boards);

// Ended by a signal: the shell's own convention, 128 plus the signal's number
// (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP).
inline ExitStatus endedBySignal(int signal) {
    return static_cast<ExitStatus>(128 + signal);
}

// The status of the whole run: a run that a signal ended says so, whatever the
// boards did, so that a script can tell it was interrupted; otherwise the
// first board that did not succeed. `signal` is 0 when none ended the run.
ExitStatus runStatus(const std::vector<ExitStatus>& boards, int signal);

inline int code(ExitStatus status) {
    return static_cast<int>(status);
}

} // namespace korvel::cli
