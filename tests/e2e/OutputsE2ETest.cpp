// korvel-load's outputs under a hostile user: a trace aimed at the files it
// reads, readers that stall, outputs that fail, against korvel-sim.
#include "HexFixture.h"
#include "JsonReader.h"
#include "Programs.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <signal.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Files {
    QTemporaryDir dir;
    HexFixture flash = HexFixture::make(300, 1);

    Files() {
        writeFile(path("app.hex"), flash.text("\r\n"));
        writeFile(path("ee.eep"), HexFixture::make(64, 2).text("\r\n"));
        writeFile(path("pack.hct"), "1.3\r\napp.hex\r\n\r\n");
    }
    QString path(const QString& name) const { return dir.path() + "/" + name; }
};

const std::string tryHelp = "Try 'korvel-load --help' for more information.\n";

// The summary, the last line of a report.
Json summaryOf(const std::string& report) {
    const auto events = parseJsonLines(report);
    if (events.empty() || events.back()["event"].text() != "summary")
        throw std::runtime_error("no summary in: " + report);
    return events.back();
}

// ---- a trace that would write into what the download reads -----------------

struct RefusalRow {
    const char* name;
    QStringList args;       // {dir} is filled in; the trace is the last argument
    std::string problem;    // after "--trace TRACE ", {dir} filled in
    const char* setUp = ""; // a shell command run in {dir} first
};

void PrintTo(const RefusalRow& row, std::ostream* out) {
    *out << row.name;
}

class TraceRefused : public ::testing::TestWithParam<RefusalRow> {};

// Refused as a usage error before the port is opened: nothing is sent, and
// every file keeps its bytes.
TEST_P(TraceRefused, BeforeThePortIsOpened) {
    const RefusalRow& row = GetParam();
    Files files;
    const QString dir = files.dir.path();
    if (*row.setUp) {
        const auto setUp = runProgram("/bin/sh", {"-c", QString("cd \"$0\" && ") + row.setUp, dir});
        ASSERT_EQ(setUp.exitStatus, 0) << setUp.output;
    }
    const std::string before = readFile(files.path("app.hex"));
    const std::string packageBefore = readFile(files.path("pack.hct"));
    RunningSim sim({"--quiet", "--log", files.path("wire.log")});
    QStringList args{"--port", sim.device()};
    for (QString arg : row.args)
        args << arg.replace("{dir}", dir);
    // Through a shell, so that /dev/fd/3 can be opened onto a file.
    const auto result =
        runProgram("/bin/sh", QStringList{"-c", "cd \"$0\" && exec \"$@\" 3>>app.hex", dir,
                                          programPath("korvel-load")} +
                                  args);
    std::string problem = row.problem;
    for (std::size_t at; (at = problem.find("{dir}")) != std::string::npos;)
        problem.replace(at, 5, dir.toStdString());

    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.output,
              "korvel-load: --trace " + args.back().toStdString() + " " + problem + "\n" + tryHelp);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(readFile(files.path("app.hex")), before);
    EXPECT_EQ(readFile(files.path("pack.hct")), packageBefore);
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_EQ(readFile(files.path("wire.log")), "") << "something was sent";
}

const std::string takes =
    "; it takes a regular file, /dev/null, /dev/stdout, /dev/stderr or /dev/fd/N";

INSTANTIATE_TEST_SUITE_P(
    Trace, TraceRefused,
    ::testing::Values(
        RefusalRow{"TheFlashFile",
                   {"--flash", "{dir}/app.hex", "--trace", "{dir}/app.hex"},
                   "is the same file as --flash {dir}/app.hex"},
        RefusalRow{"ALinkToTheFlashFile",
                   {"--flash", "app.hex", "--trace", "link.txt"},
                   "is the same file as --flash app.hex",
                   "ln -s app.hex link.txt"},
        RefusalRow{"AHardLinkToTheEepromFile",
                   {"--eeprom", "ee.eep", "--trace", "other.txt"},
                   "is the same file as --eeprom ee.eep",
                   "ln ee.eep other.txt"},
        RefusalRow{"ThePackage",
                   {"--package", "{dir}/pack.hct", "--trace", "{dir}/pack.hct"},
                   "is the same file as --package {dir}/pack.hct"},
        RefusalRow{"AFileThePackageNames",
                   {"--package", "{dir}/pack.hct", "--trace", "app.hex"},
                   "is the same file as {dir}/app.hex, which the package names"},
        RefusalRow{"ADescriptorOnTheFlashFile",
                   {"--flash", "app.hex", "--trace", "/dev/fd/3"},
                   "is the same file as --flash app.hex"},
        RefusalRow{
            "AFifo", {"--flash", "app.hex", "--trace", "fifo"}, "is a FIFO" + takes, "mkfifo fifo"},
        RefusalRow{
            "ADevice", {"--flash", "app.hex", "--trace", "/dev/zero"}, "is a device" + takes},
        RefusalRow{"AFolder", {"--flash", "app.hex", "--trace", "{dir}"}, "is a folder" + takes},
        RefusalRow{"TheJsonReport",
                   {"--flash", "app.hex", "--json", "--trace", "/dev/stdout"},
                   "is standard output, which carries the JSON report"}),
    [](const auto& info) { return std::string(info.param.name); });

// /dev/null is a trace that keeps nothing; /dev/stderr puts the trace between
// the texts, whole lines in order.
TEST(Trace, TakesTheNullDeviceAndStandardError) {
    Files files;
    RunningSim sim({"--quiet"});
    const auto quiet = runLoad({"--port", sim.device(), "--flash", files.path("app.hex"), "--trace",
                                "/dev/null", "--json"});
    EXPECT_EQ(quiet.exitStatus, 0) << quiet.output;
    EXPECT_EQ(summaryOf(quiet.standardOutput)["trace"].text(), "complete");

    const auto shown = runLoad(
        {"--port", sim.device(), "--flash", files.path("app.hex"), "--trace", "/dev/stderr"});
    EXPECT_EQ(shown.exitStatus, 0) << shown.output;
    const auto opening = shown.output.find("Opening the file ");
    const auto record = shown.output.find(" TX 3A ", opening);
    const auto verdict = shown.output.find(" RX 7E |~| [line accepted]\n", record);
    const auto end = shown.output.find("\nFlash File successfully downloaded.\n", verdict);
    EXPECT_TRUE(opening != std::string::npos && record != std::string::npos &&
                verdict != std::string::npos && end != std::string::npos)
        << shown.output;
}

// ---- readers that stall ----------------------------------------------------

// A pipe whose reader has stopped: full, and never read while the test runs.
struct StalledPipe {
    int read = -1, write = -1;
    StalledPipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        read = fds[0];
        write = fds[1];
        ::fcntl(write, F_SETFL, O_NONBLOCK);
        const std::string block(4096, 'x');
        while (::write(write, block.data(), block.size()) > 0) {
        }
        ::fcntl(write, F_SETFL, 0);
    }
    ~StalledPipe() {
        ::close(read);
        ::close(write);
    }
};

struct StallRow {
    const char* name;
    int signal;
    int exitStatus;
    int stalledFd; // 1 the JSON report, 2 the texts, 3 the trace (--trace /dev/fd/3)
};

void PrintTo(const StallRow& row, std::ostream* out) {
    *out << row.name;
}

// Reads the channel that is not stalled until every board has reached its
// transfer: "Sending FLASH File" on standard error, or in the report.
bool allSending(QProcess& load, const StallRow& row, const std::vector<std::string>& ports,
                std::string& seen) {
    const bool texts = row.stalledFd != STDERR_FILENO;
    load.setReadChannel(texts ? QProcess::StandardError : QProcess::StandardOutput);
    const QDeadlineTimer hung(patienceMs);
    const auto sending = [&](const std::string& port) {
        if (texts) return seen.find(port + ": Sending FLASH File") != std::string::npos;
        std::istringstream lines(seen);
        for (std::string line; std::getline(lines, line);)
            if (line.find("\"port\":\"" + port + "\"") != std::string::npos &&
                line.find("\"text\":\"Sending FLASH File") != std::string::npos)
                return true;
        return false;
    };
    while (!std::all_of(ports.begin(), ports.end(), sending)) {
        if (!load.waitForReadyRead(static_cast<int>(hung.remainingTime()))) return false;
        seen += (texts ? load.readAllStandardError() : load.readAllStandardOutput()).toStdString();
    }
    return true;
}

class StalledReader : public ::testing::TestWithParam<StallRow> {};

// The boards and the signals never wait for a reader: the signal ends the run
// while the reader is still stalled, and each board is either whole or cancelled.
TEST_P(StalledReader, NeitherFreezesTheBoardsNorDeafensTheSignals) {
    const StallRow& row = GetParam();
    Files files;
    const HexFixture flash = HexFixture::make(3200, 4); // 200 records, seconds at 19200 baud
    writeFile(files.path("big.hex"), flash.text("\r\n"));
    std::vector<std::unique_ptr<RunningSim>> sims;
    std::vector<std::string> ports;
    QStringList args{"--flash", files.path("big.hex"), "--json"};
    for (int board = 0; board < 3; ++board) {
        sims.push_back(
            std::make_unique<RunningSim>(QStringList{"--quiet", "--baud", "19200", "--flash-out",
                                                     files.path(QString("%1.bin").arg(board))}));
        args << "--port" << sims.back()->device();
        ports.push_back(sims.back()->device().toStdString());
    }
    if (row.stalledFd == 3)
        args << "--trace"
             << "/dev/fd/3";
    StalledPipe stalled;
    QProcess load;
    load.setProcessEnvironment(loaderEnvironment());
    load.setChildProcessModifier(
        [stalledFd = stalled.write, onto = row.stalledFd] { ::dup2(stalledFd, onto); });
    load.start(programPath("korvel-load"), args);
    std::string seen;
    ASSERT_TRUE(allSending(load, row, ports, seen)) << seen;
    ::kill(static_cast<pid_t>(load.processId()), row.signal);
    // Bounded only against a hang; the pipe is still full and unread.
    ASSERT_TRUE(load.waitForFinished(patienceMs)) << "the signal went unheard";
    EXPECT_EQ(load.exitCode(), row.exitStatus) << seen;

    if (row.stalledFd == STDOUT_FILENO) return; // the report is in the stalled pipe
    const std::string report =
        (row.stalledFd == STDERR_FILENO ? seen : "") + load.readAllStandardOutput().toStdString();
    int results = 0;
    for (const Json& event : parseJsonLines(report)) {
        if (event["event"].text() != "result") continue;
        ++results;
        for (std::size_t board = 0; board < sims.size(); ++board) {
            if (event["port"].text() != ports[board]) continue;
            sims[board]->stop(); // writes its image
            if (event["outcome"].text() != "cancelled") {
                EXPECT_EQ(readImage(files.path(QString("%1.bin").arg(board))), flash.image);
            }
        }
    }
    EXPECT_EQ(results, 3);
    EXPECT_EQ(summaryOf(report)["cancelled"].number() + summaryOf(report)["succeeded"].number(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, StalledReader,
    ::testing::Values(StallRow{"CtrlCWithTheReportStalled", SIGINT, 130, STDOUT_FILENO},
                      StallRow{"SigtermWithTheReportStalled", SIGTERM, 143, STDOUT_FILENO},
                      StallRow{"SighupWithTheTextsStalled", SIGHUP, 129, STDERR_FILENO},
                      StallRow{"CtrlCWithTheTextsStalled", SIGINT, 130, STDERR_FILENO},
                      StallRow{"CtrlCWithTheTraceStalled", SIGINT, 130, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- outputs that fail -------------------------------------------------------

struct FailureRow {
    const char* name;
    std::function<void()> inChild; // makes the output fail
    QStringList args;              // beyond port, flash and --json; {dir} filled in
    std::string told;              // the one line on standard error, {dir} filled in
    const char* traceState;        // in the summary; "" when it cannot be written
};

void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << row.name;
}

class OutputFails : public ::testing::TestWithParam<FailureRow> {};

// The download goes on and earns its status; the output stops with one line
// that names it, and the summary says what is incomplete where it still can.
TEST_P(OutputFails, AndTheDownloadsFinish) {
    const FailureRow& row = GetParam();
    Files files;
    RunningSim sim({"--quiet", "--flash-out", files.path("image.bin")});
    QStringList args{"--port", sim.device(), "--flash", files.path("app.hex"), "--json"};
    for (QString arg : row.args)
        args << arg.replace("{dir}", files.dir.path());
    const auto result = runLoad(args, Launch{.inChild = row.inChild});
    EXPECT_EQ(sim.stop(), 0);
    std::string told = row.told;
    if (const auto at = told.find("{dir}"); at != std::string::npos)
        told.replace(at, 5, files.dir.path().toStdString());

    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(readImage(files.path("image.bin")), files.flash.image);
    // Each output has a queue of its own in the writer, so the failure of one
    // may be told before or after the download's end on another.
    EXPECT_NE(result.output.find(told), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("Flash File successfully downloaded."), std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find(told), result.output.rfind(told)) << "told twice";
    if (*row.traceState) {
        const Json summary = summaryOf(result.standardOutput);
        EXPECT_EQ(summary["trace"].text(), row.traceState);
        EXPECT_EQ(summary["json"].text(), "complete");
        EXPECT_EQ(summary["succeeded"].number(), 1);
    }
}

const std::string goesOn = "; it stops here, the downloads go on";

INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputFails,
    ::testing::Values(
        FailureRow{"FullDeviceForTheReport",
                   [] { ::dup2(::open("/dev/full", O_WRONLY), STDOUT_FILENO); },
                   {},
                   "korvel-load: cannot write the JSON report on standard output: No space left "
                   "on device" +
                       goesOn,
                   ""},
        FailureRow{"FullDeviceForTheTrace",
                   [] { ::dup2(::open("/dev/full", O_WRONLY), 3); },
                   {"--trace", "/dev/fd/3"},
                   "korvel-load: cannot write the trace /dev/fd/3: No space left on device" +
                       goesOn,
                   "incomplete"},
        FailureRow{"FileSizeLimitForTheTrace",
                   [] {
                       const rlimit limit{2048, 2048};
                       ::setrlimit(RLIMIT_FSIZE, &limit);
                   },
                   {"--trace", "{dir}/trace.txt"},
                   "korvel-load: cannot write the trace {dir}/trace.txt: File too large" + goesOn,
                   "incomplete"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
