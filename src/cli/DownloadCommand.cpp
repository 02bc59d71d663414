#include "DownloadCommand.h"

#include "BoardLines.h"
#include "BoardRun.h"
#include "SignalsKeptFromThreads.h"

#include <QEventLoop>
#include <QThread>
#include <memory>
#include <optional>
#include <unistd.h>

namespace korvel::cli {

namespace {

LineErrorPolicy policyFor(const Options& options) {
    if (options.onLineError) return *options.onLineError;
    // Nobody can answer for several boards at once.
    if (options.ports.size() == 1 && ::isatty(STDIN_FILENO)) return LineErrorPolicy::Ask;
    return LineErrorPolicy::Stop;
}

DownloadResult runBoardSafely(const BoardJob& job) {
    try {
        return runBoard(job);
    } catch (const std::exception& e) {
        // Nothing may leave a board's thread; the other boards go on.
        job.console.line(std::string("korvel-load: ") + e.what());
        return {};
    }
}

void writeSummary(JsonLines& json, const std::vector<ExitStatus>& statuses,
                  std::chrono::steady_clock::time_point start) {
    std::size_t succeeded = 0;
    for (const ExitStatus status : statuses)
        if (status == ExitStatus::Success) ++succeeded;
    json.writeSummary(",\"boards\":" + std::to_string(statuses.size()) +
                      ",\"succeeded\":" + std::to_string(succeeded) +
                      ",\"failed\":" + std::to_string(statuses.size() - succeeded) +
                      ",\"seconds\":" + decimal(secondsSince(start), 3));
}

} // namespace

ExitStatus runDownload(const Options& options) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t boards = options.ports.size();

    std::optional<TraceFile> trace;
    if (options.traceFile) {
        trace.emplace(*options.traceFile, start);
        if (!trace->isOpen()) {
            writeToStandardError("korvel-load: cannot write the trace " + *options.traceFile +
                                 ": " + trace->error() + "\n");
            return ExitStatus::Failure;
        }
    }
    std::optional<JsonLines> json;
    if (options.json) json.emplace(start);

    // One board writes as it always has; several share standard error.
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    std::optional<BoardLines> lines;
    std::vector<std::unique_ptr<Console>> consoles;
    if (boards == 1) {
        consoles.push_back(std::make_unique<StandardError>(terminal));
    } else {
        lines.emplace(options.ports, terminal);
        for (std::size_t board = 0; board < boards; ++board)
            consoles.push_back(std::make_unique<BoardConsole>(*lines, board));
    }

    std::vector<std::unique_ptr<SignalChannel>> boardPresses;
    for (std::size_t board = 0; board < boards; ++board)
        boardPresses.push_back(std::make_unique<SignalChannel>());
    const SignalChannel ctrlC;
    const SignalRoute interruptSignals(ctrlC, {SIGINT, SIGTERM, SIGHUP});
    const Interrupts interrupts(ctrlC, [&boardPresses](int signal) {
        for (const auto& presses : boardPresses)
            presses->send(signal);
    });

    const LineErrorPolicy policy = policyFor(options);
    std::vector<DownloadResult> ends(boards);
    std::vector<std::unique_ptr<QThread>> threads;
    QEventLoop loop;
    std::size_t running = boards;
    {
        // The boards never take the signals that end a download: this thread
        // does, and hands each one on to every board.
        const SignalsKeptFromThreads blocked;
        for (std::size_t board = 0; board < boards; ++board) {
            threads.emplace_back(QThread::create([&, board] {
                ends[board] =
                    runBoardSafely({options, options.ports[board], policy, *consoles[board],
                                    json ? &*json : nullptr, trace ? &*trace : nullptr,
                                    *boardPresses[board], start});
            }));
            QObject::connect(threads.back().get(), &QThread::finished, &loop, [&] {
                if (--running == 0) loop.quit();
            });
            threads.back()->start();
        }
    }
    loop.exec();
    for (const auto& thread : threads)
        thread->wait();

    std::vector<ExitStatus> statuses;
    for (const DownloadResult& end : ends)
        statuses.push_back(exitStatusFor(end));
    if (json) writeSummary(*json, statuses, start);
    const ExitStatus status = firstFailure(statuses);
    if (status != ExitStatus::Success && interrupts.exitSignal() != 0)
        return endedBySignal(interrupts.exitSignal());
    return status;
}

} // namespace korvel::cli
