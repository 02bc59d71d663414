#include "OpenFileBudget.h"

namespace korvel::cli {

namespace {

// Counted in /proc/PID/fd while boards ran: each board holds its thread's
// event loop wake-up (an eventfd), its channel for Ctrl-C (a socket pair), our
// lock's descriptor on the port, the port, QSerialPort's lock file, and one
// data file at a time (or, while the port opens, the lock file's look at the
// boot id): seven, and one to spare.
constexpr std::size_t perBoard = 8;
// The main thread's channel for the signals (a socket pair).
constexpr std::size_t signalChannel = 2;
// The output writer's wake-up pipe and its own descriptions of standard
// output, standard error and the trace.
constexpr std::size_t outputWriter = 5;
// What the libraries open now and then (locale data, a lock file's check),
// never seen to be more than two at once.
constexpr std::size_t spare = 16;

} // namespace

std::size_t openFilesNeeded(std::size_t boards, bool trace, std::size_t openNow) {
    return openNow + signalChannel + outputWriter + (trace ? 1 : 0) + spare + boards * perBoard;
}

std::optional<std::string> openFileShortfall(std::size_t boards, bool trace, std::size_t openNow,
                                             std::size_t limit) {
    const std::size_t needed = openFilesNeeded(boards, trace, openNow);
    if (needed <= limit) return std::nullopt;
    return std::to_string(boards) + (boards == 1 ? " board needs " : " boards need ") +
           std::to_string(needed) + " open files, but the limit is " + std::to_string(limit) +
           " (ulimit -Hn)";
}

} // namespace korvel::cli
