// korvel-load's writer thread: outputs in order, never a wait for a stalled
// reader, a bounded queue that gives up trace lines only, failures told once.
// Built for both systems: the Windows build runs it under Wine, where a pipe
// or a console is written by a thread of its own.
#include "OutputWriter.h"

#include "Patience.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <csignal>
#include <poll.h>
#include <unistd.h>
#endif

namespace korvel::cli {
namespace {

using korvel::testing::patience;

// An anonymous pipe; about `room` bytes fit in it unread.
struct Pipe {
    UniqueFd read, write;
    explicit Pipe(unsigned room = 65536) {
        int fds[2];
#ifdef _WIN32
        if (::_pipe(fds, room, _O_BINARY | _O_NOINHERIT) != 0) throw std::runtime_error("pipe");
#else
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
#ifdef F_SETPIPE_SZ
        ::fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(room)); // a page at least
#endif
#endif
        read.reset(fds[0]);
        write.reset(fds[1]);
    }
    // Read on a thread of its own until every writer has closed its end, or
    // until `enough` bytes came.
    std::future<std::string> drain(std::size_t enough = std::string::npos) {
        return std::async(std::launch::async, [fd = read.get(), enough] {
            std::string text;
            char bytes[4096];
            for (long n; text.size() < enough && (n = readSome(fd, bytes, sizeof bytes)) > 0;)
                text.append(bytes, static_cast<std::size_t>(n));
            return text;
        });
    }
    // Everything until every writer has closed its end.
    std::string readAll() {
        return drain().get();
    }

private:
    static long readSome(int fd, char* bytes, unsigned size) {
#ifdef _WIN32
        return ::_read(fd, bytes, size);
#else
        return ::read(fd, bytes, size);
#endif
    }
};

// Runs `work` on another thread: whether it came back before a hang bound.
template <typename Work> bool endsInTime(Work work) {
    auto done = std::async(std::launch::async, work);
    return done.wait_for(patience) == std::future_status::ready;
}

TEST(OutputWriter, WritesEveryOutputInTheOrderGiven) {
    Pipe report, texts, trace;
    auto reportRead = report.drain(), textsRead = texts.drain(), traceRead = trace.drain();
    {
        OutputWriter writer(report.write.get(), texts.write.get(),
                            TraceSink{std::move(trace.write), "t"});
        for (int i = 0; i < 20000; ++i) { // more than one piece, more than the pipe holds
            writer.put(Output::Report, "r" + std::to_string(i) + "\n");
            writer.put(Output::Trace, "t" + std::to_string(i) + "\n");
        }
        writer.put(Output::Texts, "done\n");
        writer.putLast(Output::Report, "summary\n");
        writer.finish(patience);
        EXPECT_TRUE(writer.complete(Output::Report));
        EXPECT_TRUE(writer.complete(Output::Trace));
    }
    report.write.reset();
    texts.write.reset();
    std::string expectedReport, expectedTrace;
    for (int i = 0; i < 20000; ++i) {
        expectedReport += "r" + std::to_string(i) + "\n";
        expectedTrace += "t" + std::to_string(i) + "\n";
    }
    ASSERT_EQ(reportRead.wait_for(patience), std::future_status::ready);
    // Compared whole, not printed whole.
    EXPECT_TRUE(reportRead.get() == expectedReport + "summary\n") << "the report is not in order";
    EXPECT_TRUE(traceRead.get() == expectedTrace) << "the trace is not in order";
    EXPECT_EQ(textsRead.get(), "done\n");
}

// Nobody reads the report: callers go on, the other outputs flow, and the end
// waits only as long as it is told to, the rest dropped and said so.
TEST(OutputWriter, AStalledPipeHoldsUpNobody) {
    Pipe report(4096), texts, trace;
    std::string expectedTrace;
    for (int i = 0; i < 1000; ++i)
        expectedTrace += "trace line\n";
    auto textsRead = texts.drain(), traceRead = trace.drain(expectedTrace.size());
    {
        OutputWriter writer(report.write.get(), texts.write.get(),
                            TraceSink{std::move(trace.write), "t"});
        const std::string line(100, 'j');
        EXPECT_TRUE(endsInTime([&] {
            for (int i = 0; i < 1000; ++i) // 100 KB into a pipe that takes 4 KB
                writer.put(Output::Report, line + "\n");
            for (int i = 0; i < 1000; ++i)
                writer.put(Output::Trace, "trace line\n");
        }));
        // The trace flows past the stalled report.
        ASSERT_EQ(traceRead.wait_for(patience), std::future_status::ready);
        EXPECT_TRUE(traceRead.get() == expectedTrace) << "the trace is not whole";
        EXPECT_TRUE(endsInTime([&] { writer.finish(std::chrono::milliseconds(200)); }));
    }
    report.read.reset(); // a write that could not be cancelled fails now
    texts.write.reset();
    const std::string text = textsRead.get();
    EXPECT_NE(text.find("bytes of output could not be written in time and are dropped\n"),
              std::string::npos)
        << text;
}

TEST(OutputWriter, AFailedOutputStopsAloneAndIsToldOnce) {
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
    Pipe report, texts;
    report.read.reset(); // nobody will ever read it
    auto textsRead = texts.drain();
    {
        OutputWriter writer(report.write.get(), texts.write.get(), std::nullopt);
        writer.put(Output::Report, "lost\n");
        writer.put(Output::Report, "lost too\n");
        writer.finish(patience);
        EXPECT_FALSE(writer.complete(Output::Report));
    }
    texts.write.reset();
    const std::string text = textsRead.get();
    const std::string told = "korvel-load: cannot write the JSON report on standard output: ";
    EXPECT_EQ(text.find(told), 0u) << text;
    EXPECT_EQ(text.find(told, 1), std::string::npos) << "told more than once: " << text;
}

// A trace into standard error's own file goes with its texts: whole lines, in order.
TEST(OutputWriter, ATraceThatSharesStandardErrorKeepsItsOrder) {
    Pipe report, texts;
    {
        OutputWriter writer(report.write.get(), texts.write.get(),
                            TraceSink{UniqueFd{}, "/dev/stderr"});
        writer.put(Output::Texts, "a\n");
        writer.put(Output::Trace, "b\n");
        writer.put(Output::Texts, "c\n");
        writer.finish(patience);
    }
    texts.write.reset();
    EXPECT_EQ(texts.readAll(), "a\nb\nc\n");
}

#ifndef _WIN32
// A reader that has stopped: the pipe is full.
void fill(Pipe& pipe) {
    const int flags = ::fcntl(pipe.write.get(), F_GETFL);
    ::fcntl(pipe.write.get(), F_SETFL, flags | O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(pipe.write.get(), block.data(), block.size()) > 0) {
    }
    ::fcntl(pipe.write.get(), F_SETFL, flags);
}

// Nobody reads the report and the queue's bound is small: trace lines past the
// bound are counted and told once, report lines are all kept, and the end
// waits only as long as it is told to.
TEST(OutputWriter, PastTheBoundOnlyTraceLinesAreLeftOut) {
    Pipe report, texts, trace;
    fill(report);
    {
        OutputWriter writer(report.write.get(), texts.write.get(),
                            TraceSink{std::move(trace.write), "t"}, 4096);
        const std::string line(100, 'j');
        EXPECT_TRUE(endsInTime([&] {
            for (int i = 0; i < 100; ++i) // 10 KB more than the stalled pipe takes
                writer.put(Output::Report, line + "\n");
            for (int i = 0; i < 1000; ++i)
                writer.put(Output::Trace, "trace line\n");
        }));
        EXPECT_GT(writer.droppedTraceLines(), 0u);
        EXPECT_FALSE(writer.complete(Output::Trace));
        EXPECT_TRUE(writer.complete(Output::Report)); // nothing failed, nothing left out
        pollfd told{texts.read.get(), POLLIN, 0};
        ASSERT_EQ(::poll(&told, 1, korvel::testing::patienceMs), 1) << "the drop is never told";
        EXPECT_TRUE(endsInTime([&] { writer.finish(std::chrono::milliseconds(50)); }));
    }
    texts.write.reset();
    const std::string text = texts.readAll();
    EXPECT_EQ(text.find("korvel-load: the trace t falls behind: trace lines are left out while "
                        "it catches up\n"),
              0u)
        << text;
    EXPECT_EQ(text.find("falls behind", 1), text.find("falls behind")) << "told more than once";
    // The report's 10 KB never went out: dropped at the end, and said so.
    EXPECT_NE(text.find("bytes of output could not be written in time and are dropped\n"),
              std::string::npos)
        << text;
}

// A pipe nobody reads (EPIPE) and a full disk (ENOSPC), each told once by name,
// while the texts go on.
TEST(OutputWriter, EachFailedOutputIsToldOnceByNameWithItsError) {
    std::signal(SIGPIPE, SIG_IGN);
    Pipe report, texts;
    report.read.reset(); // EPIPE
    UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.valid());
    {
        OutputWriter writer(report.write.get(), texts.write.get(),
                            TraceSink{std::move(full), "full"});
        for (int i = 0; i < 10; ++i) {
            writer.put(Output::Report, "r\n");
            writer.put(Output::Trace, "t\n");
            writer.put(Output::Texts, "text " + std::to_string(i) + "\n");
        }
        writer.putLast(Output::Report, "summary\n"); // tried once more, fails again silently
        writer.finish(patience);
        EXPECT_FALSE(writer.complete(Output::Report));
        EXPECT_FALSE(writer.complete(Output::Trace));
        EXPECT_TRUE(writer.complete(Output::Texts));
        EXPECT_EQ(writer.droppedTraceLines(), 0u);
    }
    texts.write.reset();
    const std::string told = texts.readAll();
    for (int i = 0; i < 10; ++i)
        EXPECT_NE(told.find("text " + std::to_string(i) + "\n"), std::string::npos) << told;
    const std::string reportFailed =
        "korvel-load: cannot write the JSON report on standard output: Broken pipe; it stops "
        "here, the downloads go on\n";
    const std::string traceFailed = "korvel-load: cannot write the trace full: No space left on "
                                    "device; it stops here, the downloads go on\n";
    EXPECT_NE(told.find(reportFailed), std::string::npos) << told;
    EXPECT_NE(told.find(traceFailed), std::string::npos) << told;
    EXPECT_EQ(told.find(reportFailed), told.rfind(reportFailed)) << told;
    EXPECT_EQ(told.find(traceFailed), told.rfind(traceFailed)) << told;
}
#endif

} // namespace
} // namespace korvel::cli
