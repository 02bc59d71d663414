/*
 * Runs a download to every port given, each on its own thread, and turns their results into one
 * exit status. The trace is opened first, then a single OutputWriter takes every output, and each
 * target writes through its own Console: standard error itself for one port, or the shared
 * TargetLines for several. Ending signals are kept from the target threads, and this thread hands
 * each one to every target's channel while a Qt event loop waits for all threads to finish.
 * Afterwards the JSON summary is written and the writer gets a limited time to drain.
 */
#include "DownloadCommand.h"

#include "OutputWriter.h"
#include "SignalsKeptFromThreads.h"
#include "TargetDownload.h"
#include "TargetLines.h"
#include "TraceDestination.h"

#include <QEventLoop>
#include <QThread>
#include <memory>
#include <optional>
#include <unistd.h>

namespace korvel::cli {

namespace {

// A policy given in the options always wins. Otherwise Ask needs exactly one port and a terminal
// on standard input, so two ports on a terminal give Stop.
LineErrorPolicy policyFor(const Options& options) {
    if (options.onLineError) return *options.onLineError;
    // Nobody can answer for several targets at once.
    if (options.ports.size() == 1 && ::isatty(STDIN_FILENO)) return LineErrorPolicy::Ask;
    return LineErrorPolicy::Stop;
}

DownloadResult downloadToTargetSafely(const TargetJob& job) {
    try {
        return downloadToTarget(job);
    } catch (const std::exception& e) {
        // Nothing may leave a target's thread; the other targets go on.
        job.console.line(std::string("korvel-load: ") + e.what());
        // Once the error is printed, the target ends with a default-constructed result.
        return {};
    }
}

bool wasCancelled(const DownloadResult& end) {
    return end.outcome == Outcome::Cancelled || end.outcome == Outcome::Abandoned;
}

// At exit the outputs get this long to be written; after a signal, the user
// wants out sooner than a stalled reader would let them.
constexpr std::chrono::milliseconds drainTime{2000};
constexpr std::chrono::milliseconds drainTimeAfterSignal{500};

std::string completeness(bool complete) {
    return complete ? "\"complete\"" : "\"incomplete\"";
}

void writeSummary(JsonLines& json, const std::vector<DownloadResult>& ends,
                  const std::vector<ExitStatus>& statuses, const OutputWriter& writer, bool traced,
                  std::chrono::steady_clock::time_point start) {
    // A Success status counts as succeeded before the outcome is looked at. Every target that
    // neither succeeded nor was cancelled counts as failed, so 3 boards with 1 succeeded and 1
    // cancelled give failed 1.
    std::size_t succeeded = 0, cancelled = 0;
    for (std::size_t target = 0; target < ends.size(); ++target) {
        if (statuses[target] == ExitStatus::Success)
            ++succeeded;
        else if (wasCancelled(ends[target]))
            ++cancelled;
    }
    // The writer says whether the JSON report and the trace were written in full; the trace fields
    // appear only when a trace was asked for.
    json.writeSummary(",\"boards\":" + std::to_string(ends.size()) +
                      ",\"succeeded\":" + std::to_string(succeeded) +
                      ",\"failed\":" + std::to_string(ends.size() - succeeded - cancelled) +
                      ",\"cancelled\":" + std::to_string(cancelled) +
                      ",\"seconds\":" + decimal(secondsSince(start), 3) +
                      ",\"json\":" + completeness(writer.complete(Output::Report)) +
                      (traced ? ",\"trace\":" + completeness(writer.complete(Output::Trace)) +
                                    ",\"dropped\":" + std::to_string(writer.droppedTraceLines())
                              : ""));
}

} // namespace

ExitStatus runDownload(const Options& options) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t targets = options.ports.size();

    std::optional<TraceSink> traceSink;
    if (options.traceFile) {
        // A refused trace is a usage error and an unwritable one is a failure; both are reported
        // before the writer exists, so they go straight to standard error.
        auto opened = openTrace(options);
        if (const auto* refused = std::get_if<TraceRefused>(&opened)) {
            writeToStandardError(usageErrorText(refused->problem));
            return ExitStatus::Usage;
        }
        if (const auto* unwritable = std::get_if<TraceUnwritable>(&opened)) {
            writeToStandardError("korvel-load: cannot write the trace " + *options.traceFile +
                                 ": " + unwritable->reason + "\n");
            return ExitStatus::Failure;
        }
        traceSink = std::move(std::get<TraceSink>(opened));
    }
    // Trace lines between the texts would break the rows redrawn in place.
    const bool traceOnTexts = traceSink && !traceSink->fd.valid();
    // From here on nothing but the writer's thread waits for an output.
    OutputWriter writer(STDOUT_FILENO, STDERR_FILENO, std::move(traceSink));
    // Trace and JSON exist only when asked for; otherwise the jobs get null pointers for them.
    std::optional<TraceFile> trace;
    if (options.traceFile) trace.emplace(start, writer);
    std::optional<JsonLines> json;
    if (options.json) json.emplace(start, writer);

    // One target writes as it always has; several share standard error.
    const bool terminal = ::isatty(STDERR_FILENO) != 0 && !traceOnTexts;
    std::optional<TargetLines> lines;
    std::vector<std::unique_ptr<Console>> consoles;
    if (targets == 1) {
        consoles.push_back(std::make_unique<StandardError>(terminal, writer));
    } else {
        lines.emplace(options.ports, terminal, writer);
        for (std::size_t target = 0; target < targets; ++target)
            consoles.push_back(std::make_unique<TargetConsole>(*lines, target));
    }

    // Each target gets its own channel at a fixed address, and the signals passed on to that
    // target arrive there.
    std::vector<std::unique_ptr<SignalChannel>> targetPresses;
    for (std::size_t target = 0; target < targets; ++target)
        targetPresses.push_back(std::make_unique<SignalChannel>());
    const SignalChannel ctrlC;
    // A new terminal size comes the same way, for the live target lines.
    const SignalRoute interruptSignals(ctrlC, {SIGINT, SIGTERM, SIGHUP, SIGWINCH});
    const Interrupts interrupts(ctrlC, [&targetPresses, &lines](int signal) {
        // A resize only redraws the shared target lines and is not passed on to the targets.
        if (signal == SIGWINCH) {
            if (lines) lines->resize();
            return;
        }
        for (const auto& presses : targetPresses)
            presses->send(signal);
    });

    const LineErrorPolicy policy = policyFor(options);
    // The vector is sized before any thread starts, so each thread writes only its own slot and
    // nothing reallocates.
    std::vector<DownloadResult> ends(targets);
    std::vector<std::unique_ptr<QThread>> threads;
    QEventLoop loop;
    std::size_t running = targets;
    {
        // The targets never take the signals that end a download: this thread
        // does, and hands each one on to every target.
        const SignalsKeptFromThreads blocked;
        for (std::size_t target = 0; target < targets; ++target) {
            // target is captured by value because the loop variable moves on before the thread
            // runs.
            threads.emplace_back(QThread::create([&, target] {
                ends[target] = downloadToTargetSafely({options, options.ports[target], policy,
                                                       *consoles[target], json ? &*json : nullptr,
                                                       trace ? &*trace : nullptr,
                                                       *targetPresses[target], start});
            }));
            // The last thread to finish quits the loop.
            QObject::connect(threads.back().get(), &QThread::finished, &loop, [&] {
                if (--running == 0) loop.quit();
            });
            threads.back()->start();
        }
    }
    loop.exec();
    // Waiting on every thread ensures that its slot in ends is written before it is read.
    for (const auto& thread : threads)
        thread->wait();

    std::vector<ExitStatus> statuses;
    for (const DownloadResult& end : ends)
        statuses.push_back(exitStatusFor(end));
    if (json) writeSummary(*json, ends, statuses, writer, trace.has_value(), start);
    // After an interrupting signal the outputs get 500 ms to drain instead of 2000 ms.
    writer.finish(interrupts.interrupted() ? drainTimeAfterSignal : drainTime);
    // The exit status combines every target's status with the ending signal that interrupts
    // reports.
    return runStatus(statuses, interrupts.endingSignal());
}

} // namespace korvel::cli
