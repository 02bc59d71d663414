#include "OutputWriter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace korvel::cli {

namespace {

std::size_t index(Output output) {
    return static_cast<std::size_t>(output);
}

bool sameFile(int a, int b) {
    struct stat first {
    }, second{};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Opening a terminal's master again would make a new terminal.
bool isTerminalMaster(int fd) {
    struct stat file {
    }, master{};
    return ::fstat(fd, &file) == 0 && S_ISCHR(file.st_mode) &&
           ((::stat("/dev/ptmx", &master) == 0 && file.st_rdev == master.st_rdev) ||
            (::stat("/dev/pts/ptmx", &master) == 0 && file.st_rdev == master.st_rdev));
}

// A description of the same pipe or terminal that is ours alone, so that
// making it non-blocking changes nothing for the shell or the other programs
// that share the one we were given.
UniqueFd reopenWithoutBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || isTerminalMaster(fd)) return {};
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    UniqueFd own(
        ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (flags & O_APPEND)));
    if (own.valid() && !sameFile(own.get(), fd)) own.reset();
    return own;
}

} // namespace

OutputWriter::OutputWriter(int reportFd, int textsFd, std::optional<TraceSink> trace,
                           std::size_t bound)
    : bound_(bound) {
    Stream& report = streams_[index(Output::Report)];
    report.name = "the JSON report on standard output";
    attach(report, reportFd);
    Stream& texts = streams_[index(Output::Texts)];
    texts.name = "standard error";
    attach(texts, textsFd);
    if (trace) {
        Stream& stream = streams_[index(Output::Trace)];
        stream.name = "the trace " + trace->name;
        traceSharesTexts_ = !trace->fd.valid();
        if (!traceSharesTexts_) {
            stream.own = std::move(trace->fd);
            attach(stream, stream.own.get());
        }
    }
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot create the output pipe: ") +
                                 std::strerror(errno));
    wakeRead_.reset(fds[0]);
    wakeWrite_.reset(fds[1]);
    thread_ = std::thread([this] { run(); });
}

OutputWriter::~OutputWriter() {
    finish(std::chrono::milliseconds::zero());
}

void OutputWriter::attach(Stream& stream, int fd) {
    stream.fd = fd;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
        stream.mode = Mode::File;
    } else if (S_ISSOCK(status.st_mode)) {
        stream.mode = Mode::Socket;
    } else if (UniqueFd own = reopenWithoutBlocking(fd); own.valid()) {
        stream.own = std::move(own);
        stream.fd = stream.own.get();
        stream.mode = Mode::NonBlocking;
    } else {
        stream.mode = (::fcntl(fd, F_GETFL) & O_NONBLOCK) ? Mode::NonBlocking : Mode::Blocking;
    }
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
    const char byte = 0;
    // Non-blocking: a full pipe already holds a wake-up.
    [[maybe_unused]] const auto written = ::write(wakeWrite_.get(), &byte, 1);
}

bool OutputWriter::allWritten() const {
    return std::all_of(streams_.begin(), streams_.end(),
                       [](const Stream& stream) { return stream.queue.empty(); });
}

void OutputWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (abandoned_) return;
        std::vector<pollfd> fds{{wakeRead_.get(), POLLIN, 0}};
        std::vector<Stream*> polled;
        bool writableNow = false;
        for (Stream& stream : streams_) {
            if (stream.queue.empty()) continue;
            if (stream.mode == Mode::File) {
                writableNow = true;
            } else {
                fds.push_back({stream.fd, POLLOUT, 0});
                polled.push_back(&stream);
            }
        }
        if (allWritten()) {
            drained_.notify_all();
            if (stopping_) return;
        }
        lock.unlock();
        if (::poll(fds.data(), fds.size(), writableNow ? 0 : -1) < 0 && errno != EINTR)
            // Only a descriptor gone bad does that: the writes tell which, and it stops.
            for (pollfd& fd : fds)
                fd.revents = POLLOUT;
        char bytes[64];
        while (::read(wakeRead_.get(), bytes, sizeof bytes) > 0) {
        }
        lock.lock();
        for (std::size_t i = 0; i < polled.size(); ++i)
            if (fds[i + 1].revents != 0 && !abandoned_) writeFront(*polled[i], lock);
        for (Stream& stream : streams_)
            if (stream.mode == Mode::File && !stream.queue.empty() && !abandoned_)
                writeFront(stream, lock);
    }
}

void OutputWriter::writeFront(Stream& stream, std::unique_lock<std::mutex>& lock) {
    if (stream.queue.empty()) return;
    // Only this thread takes lines off a queue; others only add at its end,
    // which leaves the front where it is.
    const std::string& front = stream.queue.front();
    const char* data = front.data() + stream.offset;
    std::size_t size = front.size() - stream.offset;
    lock.unlock();
    ssize_t written = 0;
    switch (stream.mode) {
    case Mode::Socket:
        written = ::send(stream.fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        break;
    case Mode::Blocking:
        // Writable means room for PIPE_BUF at least.
        size = std::min<std::size_t>(size, PIPE_BUF);
        [[fallthrough]];
    case Mode::File:
    case Mode::NonBlocking:
        written = ::write(stream.fd, data, size);
        break;
    }
    const int error = errno;
    lock.lock();
    if (written < 0) {
        if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) fail(stream, error);
        return;
    }
    stream.offset += static_cast<std::size_t>(written);
    if (stream.offset < front.size()) return;
    queued_ -= front.size();
    stream.queue.pop_front();
    stream.offset = 0;
}

void OutputWriter::fail(Stream& stream, int error) {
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
        note("korvel-load: cannot write " + stream.name + ": " + std::strerror(error) +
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
    const Stream& texts = streams_[index(Output::Texts)];
    if (texts.failed) return;
    pollfd fd{texts.fd, POLLOUT, 0};
    if (::poll(&fd, 1, 0) != 1 || !(fd.revents & POLLOUT)) return;
    [[maybe_unused]] const auto written =
        texts.mode == Mode::Socket
            ? ::send(texts.fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
            : ::write(texts.fd, text.data(), std::min<std::size_t>(text.size(), PIPE_BUF));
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
