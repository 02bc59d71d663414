// korvel-load's writer thread: outputs in order, never a wait for a stalled
// reader, a bounded queue that gives up trace lines only, failures told once.
#include "OutputWriter.h"

#include "Patience.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace korvel::cli {
namespace {

using korvel::testing::patience;

struct Pipe {
    UniqueFd read, write;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        read.reset(fds[0]);
        write.reset(fds[1]);
    }
    // Everything until every writer has closed its end.
    std::string readAll() {
        std::string text;
        char bytes[4096];
        for (ssize_t n; (n = ::read(read.get(), bytes, sizeof bytes)) > 0;)
            text.append(bytes, static_cast<std::size_t>(n));
        return text;
    }
    // A reader that has stopped: the pipe is full.
    void fill() {
        const int flags = ::fcntl(write.get(), F_GETFL);
        ::fcntl(write.get(), F_SETFL, flags | O_NONBLOCK);
        const std::string block(4096, 'x');
        while (::write(write.get(), block.data(), block.size()) > 0) {
        }
        ::fcntl(write.get(), F_SETFL, flags);
    }
};

// Runs `work` on another thread: whether it came back before a hang bound.
template <typename Work> bool endsInTime(Work work) {
    auto done = std::async(std::launch::async, work);
    return done.wait_for(patience) == std::future_status::ready;
}

TEST(OutputWriter, WritesEveryOutputInTheOrderGiven) {
    Pipe report, texts, trace;
    {
        OutputWriter writer(report.write.get(), texts.write.get(),
                            TraceSink{std::move(trace.write), "t"});
        for (int i = 0; i < 1000; ++i) {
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
    for (int i = 0; i < 1000; ++i) {
        expectedReport += "r" + std::to_string(i) + "\n";
        expectedTrace += "t" + std::to_string(i) + "\n";
    }
    EXPECT_EQ(report.readAll(), expectedReport + "summary\n");
    EXPECT_EQ(trace.readAll(), expectedTrace);
    EXPECT_EQ(texts.readAll(), "done\n");
}

// Nobody reads the report: callers go on, the trace keeps flowing, trace lines
// past the bound are counted and told once, report lines are all kept, and the
// end waits only as long as it is told to.
TEST(OutputWriter, AStalledReaderHoldsUpNobody) {
    Pipe report, texts, trace;
    report.fill();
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

TEST(OutputWriter, AFailedOutputStopsAloneAndIsToldOnce) {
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

} // namespace
} // namespace korvel::cli
