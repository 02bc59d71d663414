#pragma once

#include "CommandLine.h"
#include "Console.h"
#include "DownloadResult.h"
#include "Interrupts.h"
#include "JsonLines.h"
#include "WireTrace.h"

#include <chrono>
#include <string>

namespace korvel::cli {

// A target is one board of a production line, as the user counts them: one
// for each --port, all of them downloading at once. What one target's download
// is given: its port, where its texts, report and trace go, and the channel
// its Ctrl-C presses arrive on.
struct TargetJob {
    const Options& options;
    std::string port;
    LineErrorPolicy policy;
    Console& console;
    JsonLines* json;  // none without --json
    TraceFile* trace; // none without --trace
    const SignalChannel& presses;
    std::chrono::steady_clock::time_point start;
};

// One target's whole download, from the port to its result, on the calling
// thread: its event loop, serial link, engine, state and timers are its own.
DownloadResult downloadToTarget(const TargetJob& job);

} // namespace korvel::cli
