#pragma once

#include "CommandLine.h"
#include "OutputWriter.h"

#include <string>
#include <variant>

namespace korvel::cli {

// The trace would write where it must not (a file the download reads, a FIFO,
// a device): a usage error.
struct TraceRefused {
    std::string problem;
};

// The trace cannot be opened: the system's reason.
struct TraceUnwritable {
    std::string reason;
};

// Opens the --trace file for appending, before any port is opened, without
// ever blocking (a FIFO is refused, not waited on). Taken: a regular file that
// is none of the files the download reads (by device and inode, so through any
// link), /dev/null, and the descriptors the caller gave: /dev/stdout,
// /dev/stderr, /dev/fd/N and /proc/self/fd/N, whatever they are (a pipe to a
// compressor, a terminal), except standard output when it carries the JSON report.
std::variant<TraceSink, TraceRefused, TraceUnwritable> openTrace(const Options& options);

} // namespace korvel::cli
