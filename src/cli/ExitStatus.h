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

inline int code(ExitStatus status) {
    return static_cast<int>(status);
}

} // namespace korvel::cli
