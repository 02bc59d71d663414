#pragma once

#include "OutputPort.h"
#include "UniqueFd.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace korvel::cli {

// korvel-load's outputs: the JSON report (standard output), the texts
// (standard error) and the wire trace.
enum class Output { Report, Texts, Trace };

// Where the trace goes once it has been checked: a descriptor of its own, or
// standard error's stream when it is the same file (so lines never interleave).
struct TraceSink {
    UniqueFd fd; // none: the trace shares standard error
    std::string name;
};

// Writes the outputs from one thread of its own, so that no board and no
// signal ever waits for whoever reads them: a pipe nobody reads, a full disk
// or a stopped terminal only holds up this thread. Each output keeps its order;
// a stalled one does not hold up the others. Lines are queued whole, stamped by
// the caller when their event happened.
//
// The queue is bounded: past the bound, trace lines are left out and counted
// (said once on standard error); report and texts lines are always kept. An
// output that fails (EFBIG, ENOSPC, EIO, EPIPE...) stops, with one line on
// standard error that names it and the error; the others go on.
class OutputWriter {
public:
    static constexpr std::size_t defaultBound = std::size_t{256} << 20;

    OutputWriter(int reportFd, int textsFd, std::optional<TraceSink> trace,
                 std::size_t bound = defaultBound);
    ~OutputWriter(); // finishes without waiting if finish() was not called
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    // Never waits for the output; `text` is one or more whole lines.
    void put(Output output, std::string text);
    // The last line of an output (the summary): tried once more on an output
    // that failed earlier, on a line of its own, in case it takes it now.
    void putLast(Output output, std::string text);

    // Lets the queue be written for at most `grace`; what is still waiting
    // then is dropped, with one note on standard error. Idempotent.
    void finish(std::chrono::milliseconds grace);

    // Nothing of the output was lost so far (no failure, no line left out).
    bool complete(Output output) const;
    std::uint64_t droppedTraceLines() const;

private:
    struct Stream {
        std::string name; // in messages: "standard output", the trace's name
        OutputPort port;
        std::deque<std::string> queue;
        std::size_t offset = 0; // written of the queue's front
        bool failed = false;
        bool noted = false;   // its failure has been told
        bool cutLine = false; // it failed in the middle of a line
    };

    std::size_t slotOf(Output output) const; // the stream an output goes into
    void enqueue(Stream& stream, std::string text);
    void note(const std::string& text); // a line of korvel-load's own on standard error
    void wake();
    void run();
    void writeFront(Stream& stream, std::unique_lock<std::mutex>& lock);
    void fail(Stream& stream, const std::string& error);
    bool allWritten() const;
    void noteDirectly(const std::string& text);

    OutputWake wake_;               // before the streams, whose ports tell it when they are ready
    std::array<Stream, 3> streams_; // indexed by Output
    bool traceSharesTexts_ = false;
    std::size_t bound_;
    std::size_t queued_ = 0;
    std::uint64_t droppedTraceLines_ = 0;
    bool stopping_ = false;
    bool abandoned_ = false;
    mutable std::mutex mutex_;
    std::condition_variable drained_;
    std::thread thread_;
};

} // namespace korvel::cli
