// korvel-load's writer thread on Windows, where a pipe or a console is written
// by a thread of its own: outputs in order, a stalled pipe holds up nobody and
// not the end, a failure is told once.
#include "OutputWriter.h"
#include "Patience.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <io.h>
#include <string>

namespace korvel::cli {
namespace {

using korvel::testing::patience;

// An anonymous pipe as the CRT makes it; `room` bytes fit in it unread.
struct Pipe {
    UniqueFd read, write;
    explicit Pipe(unsigned room = 65536) {
        int fds[2];
        if (::_pipe(fds, room, _O_BINARY | _O_NOINHERIT) != 0) throw std::runtime_error("pipe");
        read.reset(fds[0]);
        write.reset(fds[1]);
    }
    // Read on a thread of its own until every writer has closed its end, or
    // until `enough` bytes came.
    std::future<std::string> drain(std::size_t enough = std::string::npos) {
        return std::async(std::launch::async, [fd = read.get(), enough] {
            std::string text;
            char bytes[4096];
            for (int n; text.size() < enough && (n = ::_read(fd, bytes, sizeof bytes)) > 0;)
                text.append(bytes, static_cast<std::size_t>(n));
            return text;
        });
    }
};

template <typename Work> bool endsInTime(Work work) {
    auto done = std::async(std::launch::async, work);
    return done.wait_for(patience) == std::future_status::ready;
}

TEST(OutputWriterOnWindows, WritesEveryOutputInTheOrderGiven) {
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
TEST(OutputWriterOnWindows, AStalledPipeHoldsUpNobody) {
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

TEST(OutputWriterOnWindows, AFailedOutputStopsAloneAndIsToldOnce) {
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

} // namespace
} // namespace korvel::cli
