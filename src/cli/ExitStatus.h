#pragma once

#include "Downloader.h"

namespace korvel::cli {

// Every exit status of korvel-load, decided here and nowhere else.
enum class ExitStatus : int {
    Success = 0,      // downloaded, or the bootloader's version shown with nothing to send
    Failure = 1,      // any failure or refusal
    Usage = 2,        // the command line was wrong
    Interrupted = 130 // Ctrl-C
};

ExitStatus exitStatusFor(Outcome outcome, bool interrupted);

// Ended by a signal other than Ctrl-C (SIGTERM, SIGHUP): the shell's own
// convention, 128 plus the signal's number.
inline ExitStatus endedBySignal(int signal) {
    return static_cast<ExitStatus>(128 + signal);
}

inline int code(ExitStatus status) {
    return static_cast<int>(status);
}

} // namespace korvel::cli
