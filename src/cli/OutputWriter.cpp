#include "OutputWriter.h"

#include <algorithm>
#include <vector>

namespace korvel::cli {

namespace {

std::size_t index(Output output) {
    return static_cast<std::size_t>(output);
}

} // namespace

OutputWriter::OutputWriter(int reportFd, int textsFd, std::optional<TraceSink> trace,
                           std::size_t bound)
    : bound_(bound) {
    Stream& report = streams_[index(Output::Report)];
    report.name = "the JSON report on standard output";
    report.port.attach(reportFd, {}, wake_);
    Stream& texts = streams_[index(Output::Texts)];
    texts.name = "standard error";
    texts.port.attach(textsFd, {}, wake_);
    if (trace) {
        Stream& stream = streams_[index(Output::Trace)];
        stream.name = "the trace " + trace->name;
        traceSharesTexts_ = !trace->fd.valid();
        if (!traceSharesTexts_) {
            const int fd = trace->fd.get();
            stream.port.attach(fd, std::move(trace->fd), wake_);
        }
    }
    thread_ = std::thread([this] { run(); });
}

OutputWriter::~OutputWriter() {
    finish(std::chrono::milliseconds::zero());
}

std::size_t OutputWriter::slotOf(Output output) const {
    return index(output == Output::Trace && traceSharesTexts_ ? Output::Texts : output);
}

void OutputWriter::put(Output output, std::string text) {
    const std::lock_guard lock(mutex_);
    Stream& stream = streams_[slotOf(output)];
    if (stream.failed || abandoned_) return;
    if (output == Output::Trace && queued_ + text.size() > bound_) {
        if (droppedTraceLines_ == 0)
            note("korvel-load: " + streams_[index(Output::Trace)].name +
                 " falls behind: trace lines are left out while it catches up");
        droppedTraceLines_ +=
            static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
        return;
    }
    enqueue(stream, std::move(text));
}

void OutputWriter::putLast(Output output, std::string text) {
    const std::lock_guard lock(mutex_);
    Stream& stream = streams_[slotOf(output)];
    if (abandoned_) return;
    if (stream.failed) {
        stream.failed = false; // one more try; a second failure is not told again
        if (stream.cutLine) text.insert(0, "\n");
    }
    enqueue(stream, std::move(text));
}

void OutputWriter::enqueue(Stream& stream, std::string text) {
    if (text.empty()) return;
    queued_ += text.size();
    const bool wasIdle = stream.queue.empty();
    stream.queue.push_back(std::move(text));
    // A stream with a queue is being waited for already.
    if (wasIdle || stopping_) wake();
}

void OutputWriter::note(const std::string& text) {
    Stream& texts = streams_[index(Output::Texts)];
    if (!texts.failed) enqueue(texts, text + "\n");
}

void OutputWriter::wake() {
    wake_.wake();
}

bool OutputWriter::allWritten() const {
    return std::all_of(streams_.begin(), streams_.end(),
                       [](const Stream& stream) { return stream.queue.empty(); });
}

void OutputWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (abandoned_) return;
        std::vector<OutputPort*> waiting;
        std::vector<Stream*> polled;
        bool writableNow = false;
        for (Stream& stream : streams_) {
            if (stream.queue.empty()) continue;
            if (stream.port.writesAtOnce()) {
                writableNow = true;
            } else {
                waiting.push_back(&stream.port);
                polled.push_back(&stream);
            }
        }
        if (allWritten()) {
            drained_.notify_all();
            if (stopping_) return;
        }
        lock.unlock();
        const std::vector<bool> ready = wake_.wait(waiting, writableNow);
        lock.lock();
        for (std::size_t i = 0; i < polled.size(); ++i)
            if (ready[i] && !abandoned_) writeFront(*polled[i], lock);
        for (Stream& stream : streams_)
            if (stream.port.writesAtOnce() && !stream.queue.empty() && !abandoned_)
                writeFront(stream, lock);
    }
}

void OutputWriter::writeFront(Stream& stream, std::unique_lock<std::mutex>& lock) {
    if (stream.queue.empty()) return;
    // Only this thread takes lines off a queue; others only add at its end,
    // which leaves the front where it is.
    const std::string& front = stream.queue.front();
    const char* data = front.data() + stream.offset;
    const std::size_t size = front.size() - stream.offset;
    lock.unlock();
    const PortWrite result = stream.port.write(data, size);
    lock.lock();
    if (result.error != 0) {
        fail(stream, outputErrorText(result.error));
        return;
    }
    stream.offset += result.written;
    if (stream.offset < front.size()) return;
    queued_ -= front.size();
    stream.queue.pop_front();
    stream.offset = 0;
}

void OutputWriter::fail(Stream& stream, const std::string& error) {
    stream.failed = true;
    stream.cutLine = stream.offset > 0;
    for (const std::string& text : stream.queue)
        queued_ -= text.size();
    stream.queue.clear();
    stream.offset = 0;
    if (stream.noted) return;
    stream.noted = true;
    // Standard error that fails has nowhere left to be told.
    if (&stream != &streams_[index(Output::Texts)])
        note("korvel-load: cannot write " + stream.name + ": " + error +
             "; it stops here, the downloads go on");
}

void OutputWriter::finish(std::chrono::milliseconds grace) {
    if (!thread_.joinable()) return;
    std::size_t left = 0;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake();
        if (!drained_.wait_for(lock, grace, [this] { return allWritten(); })) {
            abandoned_ = true;
            left = queued_;
        }
        wake();
    }
    thread_.join();
    if (left > 0)
        noteDirectly("korvel-load: " + std::to_string(left) +
                     " bytes of output could not be written in time and are dropped\n");
}

// After the writer has stopped: once, and only if standard error takes it now.
void OutputWriter::noteDirectly(const std::string& text) {
    Stream& texts = streams_[index(Output::Texts)];
    if (texts.failed) return;
    texts.port.writeIfReady(text);
}

bool OutputWriter::complete(Output output) const {
    const std::lock_guard lock(mutex_);
    const Stream& stream = streams_[slotOf(output)];
    return !stream.noted && (output != Output::Trace || droppedTraceLines_ == 0);
}

std::uint64_t OutputWriter::droppedTraceLines() const {
    const std::lock_guard lock(mutex_);
    return droppedTraceLines_;
}

} // namespace korvel::cli
