// korvel-load on a production line: the JSON report, the exit status that
// says why, several boards at once and the wire trace, against korvel-sim.
#include "HexFixture.h"
#include "JsonReader.h"
#include "Programs.h"
#include "PtyPair.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <signal.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>

namespace {

struct Files {
    QTemporaryDir dir;
    HexFixture flash = HexFixture::make(300, 1); // 19 data records and the end record

    QString path(const QString& name) const { return dir.path() + "/" + name; }
};

// The report's objects with the one result of each port, after checking what
// every report must hold: event, port and time on every object, times that
// never go back, one result per board and the summary last.
struct Report {
    std::vector<Json> events;
    std::map<std::string, Json> results;
    Json summary;

    std::vector<Json> of(const std::string& event, const std::string& port) const {
        std::vector<Json> found;
        for (const Json& e : events)
            if (e["event"].text() == event && !e["port"].isNull() && e["port"].text() == port)
                found.push_back(e);
        return found;
    }
};

Report readReport(const std::string& standardOutput, const std::vector<std::string>& ports) {
    Report report;
    report.events = parseJsonLines(standardOutput);
    double time = 0;
    for (const Json& e : report.events) {
        EXPECT_TRUE(e.has("event") && e.has("port") && e.has("time"));
        EXPECT_GE(e["time"].number(), time) << "the report goes back in time";
        time = e["time"].number();
        if (e["event"].text() == "result") {
            EXPECT_TRUE(report.results.emplace(e["port"].text(), e).second)
                << "two results for " << e["port"].text();
        }
    }
    EXPECT_EQ(report.results.size(), ports.size());
    if (report.events.empty()) {
        ADD_FAILURE() << "no report";
        return report;
    }
    report.summary = report.events.back();
    EXPECT_EQ(report.summary["event"].text(), "summary");
    EXPECT_EQ(report.summary["boards"].number(), static_cast<double>(ports.size()));
    return report;
}

// ---- one board: the result and the exit status for each way a download ends ----

struct EndRow {
    const char* name;
    QStringList simArgs = {};
    QStringList loadArgs = {}; // {port}, {flash} and {dir} are filled in
    const char* outcome = "";
    std::optional<std::string> reason = std::nullopt;
    int exitStatus = 0;
    std::optional<double> line = std::nullopt;
    std::optional<std::string> bootloader = std::nullopt;
    std::vector<std::string> messageKinds = {}; // of the board's messages, in order
    bool simVanishes = false;                   // the sim's device goes away, and the sim with it
};

void PrintTo(const EndRow& row, std::ostream* out) {
    *out << row.name;
}

QString fill(QString text, const Files& files, const QString& port) {
    return text.replace("{port}", port)
        .replace("{flash}", files.path("app.hex"))
        .replace("{dir}", files.dir.path());
}

class OneBoard : public ::testing::TestWithParam<EndRow> {};

TEST_P(OneBoard, ReportsItsEndAndExitsWithItsStatus) {
    const EndRow& row = GetParam();
    Files files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    RunningSim sim(QStringList{"--quiet"} + row.simArgs);
    QStringList args{"--json"};
    for (const auto& arg : row.loadArgs)
        args << fill(arg, files, sim.device());
    const auto result = runLoad(args);
    if (row.simVanishes) {
        EXPECT_EQ(sim.waitForEnd(), 3) << "korvel-sim's status for a vanished device";
    }
    SCOPED_TRACE("korvel-load printed:\n" + result.output + "\nand reported:\n" +
                 result.standardOutput);

    EXPECT_EQ(result.exitStatus, row.exitStatus);
    const std::string port = args.at(args.indexOf("--port") + 1).toStdString();
    const Report report = readReport(result.standardOutput, {port});
    ASSERT_EQ(report.results.count(port), 1u);
    const Json& end = report.results.at(port);
    EXPECT_EQ(end["outcome"].text(), row.outcome);
    if (row.reason)
        EXPECT_EQ(end["reason"].text(), *row.reason);
    else
        EXPECT_TRUE(end["reason"].isNull());
    if (row.line)
        EXPECT_EQ(end["line"].number(), *row.line);
    else
        EXPECT_TRUE(end["line"].isNull());
    if (row.bootloader)
        EXPECT_EQ(end["bootloader"].text(), *row.bootloader);
    else
        EXPECT_TRUE(end["bootloader"].isNull());
    EXPECT_GE(end["seconds"].number(), 0);
    const bool succeeded = row.exitStatus == 0;
    EXPECT_EQ(report.summary["succeeded"].number(), succeeded ? 1 : 0);
    EXPECT_EQ(report.summary["failed"].number(), succeeded ? 0 : 1);
    EXPECT_EQ(report.summary["cancelled"].number(), 0);

    std::vector<std::string> kinds;
    for (const Json& message : report.of("message", port)) {
        kinds.push_back(message["kind"].text());
        EXPECT_EQ(message.has("answer"), message["kind"].text() == "question");
    }
    EXPECT_EQ(kinds, row.messageKinds);
    // Progress counts up to the file's lines, never past them.
    double sent = 0;
    for (const Json& progress : report.of("progress", port)) {
        EXPECT_GE(progress["sent"].number(), sent);
        sent = progress["sent"].number();
        EXPECT_LE(sent, progress["total"].number());
    }
    // The human texts stay on standard error (the sending status with its count).
    for (const Json& status : report.of("status", port))
        EXPECT_NE(result.output.find(status["text"].text()), std::string::npos);
}

const QStringList flashArgs = {"--port", "{port}", "--flash", "{flash}"};

INSTANTIATE_TEST_SUITE_P(
    Ends, OneBoard,
    ::testing::Values(EndRow{.name = "Downloaded",
                             .loadArgs = flashArgs,
                             .outcome = "succeeded",
                             .exitStatus = 0,
                             .bootloader = "1.3",
                             .messageKinds = {"info"}},
                      EndRow{.name = "VersionRead",
                             .simArgs = {"--version", "1.41"},
                             .loadArgs = {"--port", "{port}"},
                             .outcome = "version-read",
                             .exitStatus = 0,
                             .bootloader = "1.41",
                             .messageKinds = {"info"}},
                      EndRow{.name = "MissingPort",
                             .loadArgs = {"--port", "{dir}/ttyMissing", "--flash", "{flash}"},
                             .outcome = "failed",
                             .reason = "port-missing",
                             .exitStatus = 3,
                             .messageKinds = {"error"}},
                      EndRow{.name = "SilentBootloader",
                             .simArgs = {"--noise-ready"},
                             .loadArgs = flashArgs,
                             .outcome = "failed",
                             .reason = "no-bootloader",
                             .exitStatus = 4,
                             .messageKinds = {"info"}},
                      EndRow{.name = "WrongBootloader",
                             .simArgs = {"--kind", "package", "--start", "reset"},
                             .loadArgs = flashArgs + QStringList{"--wait"},
                             .outcome = "refused",
                             .reason = "wrong-bootloader",
                             .exitStatus = 4,
                             .messageKinds = {"info"}},
                      EndRow{.name = "LineErrorStopped",
                             .simArgs = {"--fault", "checksum:3"},
                             .loadArgs = flashArgs + QStringList{"--on-line-error", "stop"},
                             .outcome = "stopped",
                             .reason = "line-rejected",
                             .exitStatus = 5,
                             .line = 3,
                             .bootloader = "1.3",
                             .messageKinds = {"question"}},
                      EndRow{.name = "TargetLost",
                             .simArgs = {"--fault", "vanish:5"},
                             .loadArgs = flashArgs,
                             .outcome = "failed",
                             .reason = "target-lost",
                             .exitStatus = 5,
                             .bootloader = "1.3",
                             .messageKinds = {"error"},
                             .simVanishes = true},
                      EndRow{.name = "MissingDataFile",
                             .loadArgs = {"--port", "{port}", "--flash", "{dir}/missing.hex"},
                             .outcome = "failed",
                             .reason = "data-file-unreadable",
                             .exitStatus = 6,
                             .bootloader = "1.3",
                             .messageKinds = {"error"}}),
    [](const auto& info) { return std::string(info.param.name); });

// File names need not be UTF-8: the report carries their bytes, in ASCII.
TEST(Report, CarriesANameThatIsNoUtf8ByteForByte) {
    Files files;
    const std::string name = files.dir.path().toStdString() + "/fw \xff\xfe\".hex";
    {
        std::ofstream out(name, std::ios::binary);
        out << files.flash.text("\r\n");
    }
    RunningSim sim({"--quiet"});
    // QProcess passes arguments as Unicode text; the shell hands over the raw bytes.
    const auto result = runProgram(
        "/bin/sh",
        {"-c", R"sh(exec "$0" --json --port "$1" --flash "$2/$(printf 'fw \377\376".hex')")sh",
         programPath("korvel-load"), sim.device(), files.dir.path()});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    for (const char c : result.standardOutput)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << result.standardOutput;
    const Report report = readReport(result.standardOutput, {sim.device().toStdString()});
    bool named = false;
    for (const Json& status : report.of("status", sim.device().toStdString()))
        named = named || status["text"].text() == "Opening the file " + name + ".";
    EXPECT_TRUE(named) << result.standardOutput;
}

// Whatever ports this machine has, each is one object with the same members.
TEST(ListPorts, AsJsonIsOneObjectPerPort) {
    const auto result = runLoad({"--list-ports", "--json"});
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    for (const Json& port : parseJsonLines(result.standardOutput)) {
        std::vector<std::string> members;
        for (const auto& [name, value] : port.object())
            members.push_back(name);
        EXPECT_EQ(members, (std::vector<std::string>{"byIdPath", "description", "device", "maker",
                                                     "serialNumber"}));
        EXPECT_EQ(port["device"].text().substr(0, 1), "/");
    }
}

// A trace that cannot be written stops korvel-load before anything is sent.
TEST(Trace, ThatCannotBeWrittenEndsBeforeTheLineIsTouched) {
    Files files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    RunningSim sim({"--quiet", "--log", files.path("wire.log")});
    const QString trace = files.path("missing/trace.txt");
    const auto result = runLoad(
        {"--port", sim.device(), "--flash", files.path("app.hex"), "--trace", trace, "--json"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output, "korvel-load: cannot write the trace " + trace.toStdString() +
                                 ": No such file or directory\n");
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(readFile(files.path("wire.log")), "");
}

// ---- several boards ----------------------------------------------------------

// The bytes of one direction of one port, in the order the trace has them;
// fails the test on a line that is not a trace line, or time going back.
std::string tracedBytes(const std::string& trace, const std::string& port, const char* direction) {
    std::string bytes;
    std::istringstream lines(trace);
    double previous = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        double seconds = -1;
        std::string linePort, lineDirection, hex;
        fields >> seconds >> linePort >> lineDirection;
        EXPECT_GE(seconds, previous) << line;
        previous = seconds;
        EXPECT_TRUE(lineDirection == "TX" || lineDirection == "RX") << line;
        EXPECT_NE(line.find(" |"), std::string::npos) << line;
        while (fields >> hex && hex.front() != '|')
            if (linePort == port && lineDirection == direction)
                bytes += static_cast<char>(std::stoi(hex, nullptr, 16));
    }
    return bytes;
}

std::vector<std::string> names(const std::vector<std::unique_ptr<RunningSim>>& sims) {
    std::vector<std::string> ports;
    for (const auto& sim : sims)
        ports.push_back(sim->device().toStdString());
    return ports;
}

// Three paced targets, the second unplugged at its 50th record: the others are
// written whole, and the run says which board failed and why.
TEST(SeveralBoards, OneTargetLostTheOthersDownloaded) {
    Files files;
    const HexFixture flash = HexFixture::make(1600, 3); // 100 data records
    writeFile(files.path("app.hex"), flash.text("\r\n"));
    std::vector<std::unique_ptr<RunningSim>> sims;
    for (const char* board : {"a", "b", "c"}) {
        QStringList args = {"--quiet",
                            "--baud",
                            "19200",
                            "--log",
                            files.path(board + QString(".log")),
                            "--flash-out",
                            files.path(board + QString(".bin"))};
        if (QString(board) == "b")
            args << "--fault"
                 << "vanish:50";
        sims.push_back(std::make_unique<RunningSim>(args));
    }
    const auto ports = names(sims);
    QStringList args = {"--flash", files.path("app.hex"), "--json", "--trace",
                        files.path("trace.txt")};
    for (const auto& port : ports)
        args << "--port" << QString::fromStdString(port);
    const auto result = runLoad(args);
    EXPECT_EQ(sims[1]->waitForEnd(), 3) << "korvel-sim's status for a vanished device";
    for (const auto& sim : sims)
        sim->stop();
    SCOPED_TRACE("korvel-load printed:\n" + result.output);

    EXPECT_EQ(result.exitStatus, 5);
    EXPECT_EQ(readImage(files.path("a.bin")), flash.image);
    EXPECT_EQ(readImage(files.path("c.bin")), flash.image);
    const Report report = readReport(result.standardOutput, ports);
    for (const std::size_t board : {0u, 2u})
        EXPECT_EQ(report.results.at(ports[board])["outcome"].text(), "succeeded");
    EXPECT_EQ(report.results.at(ports[1])["outcome"].text(), "failed");
    EXPECT_EQ(report.results.at(ports[1])["reason"].text(), "target-lost");
    EXPECT_EQ(report.summary["succeeded"].number(), 2);
    EXPECT_EQ(report.summary["failed"].number(), 1);

    const std::string trace = readFile(files.path("trace.txt"));
    EXPECT_EQ(tracedBytes(trace, ports[0], "TX"), readFile(files.path("a.log")));
    EXPECT_EQ(tracedBytes(trace, ports[2], "TX"), readFile(files.path("c.log")));
    EXPECT_EQ(tracedBytes(trace, ports[1], "TX"), readFile(files.path("b.log")));
    EXPECT_EQ(tracedBytes(trace, ports[0], "RX").substr(0, 1), "^");

    // Not on a terminal: every text behind its port.
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        bool named = false;
        for (const auto& port : ports)
            named = named || line.rfind(port + ": ", 0) == 0;
        EXPECT_TRUE(named) << line;
    }
    EXPECT_TRUE(
        containsInOrder(result.output, {ports[2] + ": Flash File successfully downloaded."}));
}

// The count of open files in korvel-load's one-line refusal of `boards`
// boards under `limit`, or nothing when the output is not that line.
std::optional<std::string> filesNeeded(const std::string& output, int boards, int limit) {
    const std::string head = "korvel-load: " + std::to_string(boards) + " boards need ";
    const std::string tail =
        " open files, but the limit is " + std::to_string(limit) + " (ulimit -Hn)\n";
    if (output.size() <= head.size() + tail.size() || output.rfind(head, 0) != 0 ||
        output.compare(output.size() - tail.size(), tail.size(), tail) != 0)
        return std::nullopt;
    const std::string count =
        output.substr(head.size(), output.size() - head.size() - tail.size());
    if (count.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return count;
}

// korvel-load with its limit on open files set first, as `ulimit ARGS` sets it.
LoadResult runLoadWithFileLimit(const QString& ulimitArgs, const QStringList& args) {
    return runProgram("/bin/sh", QStringList{"-c", "ulimit " + ulimitArgs + R"( && exec "$0" "$@")",
                                             programPath("korvel-load")} +
                                     args);
}

// Boards that cannot all have their files are refused in one line before any
// port opens; as many as the line says fit all succeed. Too many would crash
// korvel-load (a board's event loop cannot start) or fail boards for reasons
// not their own (port busy, data file unreadable).
TEST(SeveralBoards, BeyondTheOpenFileLimitAreRefusedBeforeAnyPortOpens) {
    Files files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    std::vector<std::unique_ptr<RunningSim>> sims;
    QStringList args = {"--flash", files.path("app.hex"), "--json"};
    for (int board = 0; board < 4; ++board) {
        const QString name = QString::number(board);
        sims.push_back(
            std::make_unique<RunningSim>(QStringList{"--quiet", "--log", files.path(name + ".log"),
                                                     "--flash-out", files.path(name + ".bin")}));
        args << "--port" << sims.back()->device();
    }
    const auto refused = runLoadWithFileLimit("-n 24", args);
    EXPECT_EQ(refused.exitStatus, 2);
    const auto needed = filesNeeded(refused.output, 4, 24);
    ASSERT_TRUE(needed) << refused.output;
    EXPECT_EQ(refused.standardOutput, "");
    for (int board = 0; board < 4; ++board)
        EXPECT_EQ(readFile(files.path(QString::number(board) + ".log")), "") << board;

    const auto fitting = runLoadWithFileLimit("-n " + QString::fromStdString(*needed), args);
    EXPECT_EQ(fitting.exitStatus, 0) << fitting.output;
    for (auto& sim : sims)
        sim->stop();
    for (int board = 0; board < 4; ++board)
        EXPECT_EQ(readImage(files.path(QString::number(board) + ".bin")), files.flash.image)
            << board;
}

// The limit a shell sets by default (the soft one) is raised as far as the hard one.
TEST(SeveralBoards, TakeAllTheOpenFilesTheSystemGrants) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < 256) GTEST_SKIP() << "the hard limit on open files is low here";
    Files files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    std::vector<std::unique_ptr<RunningSim>> sims;
    QStringList args = {"--flash", files.path("app.hex")};
    for (int board = 0; board < 4; ++board) {
        sims.push_back(std::make_unique<RunningSim>(QStringList{"--quiet"}));
        args << "--port" << sims.back()->device();
    }
    const auto result = runLoadWithFileLimit("-Sn 24", args);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
}

TEST(SeveralBoards, AThousandMissingPortsUnderALowLimitAreRefusedInOneLine) {
    QTemporaryDir dir;
    QStringList args = {"--json"};
    for (int board = 0; board < 1000; ++board)
        args << "--port" << dir.path() + "/ttyMissing" + QString::number(board);
    const auto result = runLoadWithFileLimit("-n 256", args);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_TRUE(filesNeeded(result.output, 1000, 256)) << result.output.substr(0, 2000);
}

// The screen a terminal shows after `output`: enough of one to follow the
// cursor moves of the live board lines (up, down, carriage return, erase to the
// end of the line).
std::vector<std::string> screenAfter(const std::string& output) {
    std::vector<std::string> rows(1);
    std::size_t row = 0, column = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        const char c = output[i];
        if (c == '\033' && i + 1 < output.size() && output[i + 1] == '[') {
            std::size_t end = i + 2;
            while (end < output.size() && std::isdigit(static_cast<unsigned char>(output[end])))
                ++end;
            const int count = end > i + 2 ? std::stoi(output.substr(i + 2, end - i - 2)) : 1;
            const char command = output.at(end);
            if (command == 'A') row -= std::min<std::size_t>(row, count);
            if (command == 'B') row += count;
            if (command == 'K') rows[row].resize(std::min(rows[row].size(), column));
            i = end;
        } else if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            ++row;
        } else {
            if (rows[row].size() <= column) rows[row].resize(column + 1, ' ');
            rows[row][column++] = c;
        }
        if (rows.size() <= row) rows.resize(row + 1);
    }
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    return rows;
}

// On a terminal each board keeps one line, which ends with its result.
TEST(SeveralBoards, OnATerminalEachBoardHasItsOwnLine) {
    Files files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    std::vector<std::unique_ptr<RunningSim>> sims;
    for (const char* fault : {"", "checksum:3"})
        sims.push_back(std::make_unique<RunningSim>(
            *fault ? QStringList{"--quiet", "--fault", fault} : QStringList{"--quiet"}));
    const auto ports = names(sims);
    PtyPair terminal; // korvel-load's standard error, as in a shell
    QProcess load;
    load.setProcessEnvironment(loaderEnvironment());
    load.setStandardErrorFile(QString::fromStdString(terminal.slavePath()));
    QStringList args = {"--flash", files.path("app.hex")};
    for (const auto& port : ports)
        args << "--port" << QString::fromStdString(port);
    load.start(programPath("korvel-load"), args);
    std::string shown;
    const QDeadlineTimer hung(patienceMs);
    while (load.state() != QProcess::NotRunning && !hung.hasExpired()) {
        shown += terminal.receive(1 << 16, 50);
        load.waitForFinished(10);
    }
    shown += terminal.receiveAllWritten();
    ASSERT_EQ(load.state(), QProcess::NotRunning);
    EXPECT_EQ(load.exitCode(), 5);
    const auto screen = screenAfter(shown);
    ASSERT_EQ(screen.size(), 2u) << shown;
    EXPECT_EQ(screen[0], ports[0] + "  Flash File successfully downloaded.");
    EXPECT_EQ(screen[1], ports[1] + "  Checksum error at line 3. Continue with download? [y/N] n");
}

// Two boards that stay in their transfer until they are told to stop: a
// first line that no target answers, however often it is sent, so that each
// board waits on it while the other one gets there.
struct WaitingBoards {
    Files files;
    std::vector<std::unique_ptr<RunningSim>> sims;
    std::vector<std::string> ports;
    QStringList args;

    WaitingBoards() {
        writeFile(files.path("app.hex"), "WAIT\r\n" + files.flash.text("\r\n"));
        for (int board = 0; board < 2; ++board)
            sims.push_back(std::make_unique<RunningSim>(QStringList{"--quiet"}));
        ports = names(sims);
        args = {"--flash", files.path("app.hex")};
        for (const auto& port : ports)
            args << "--port" << QString::fromStdString(port);
    }
};

// What a terminal of `rows` rows shows of korvel-load's standard error.
class SmallTerminal {
public:
    explicit SmallTerminal(unsigned short rows) { resize(rows); }

    void resize(unsigned short rows) {
        const winsize size{rows, 80, 0, 0};
        ::ioctl(terminal_.masterFd(), TIOCSWINSZ, &size);
    }
    void start(QProcess& load, const QStringList& args) {
        load.setProcessEnvironment(loaderEnvironment());
        load.setStandardErrorFile(QString::fromStdString(terminal_.slavePath()));
        load.start(programPath("korvel-load"), args);
    }
    // Reads until `text` has been shown or the program ended.
    bool waitFor(QProcess& load, const std::string& text) {
        const QDeadlineTimer hung(patienceMs);
        while (shown_.find(text) == std::string::npos && !hung.hasExpired()) {
            shown_ += terminal_.receive(1 << 16, 50);
            if (load.state() == QProcess::NotRunning) break;
            load.waitForFinished(10);
        }
        return shown_.find(text) != std::string::npos;
    }
    const std::string& finish(QProcess& load) {
        waitFor(load, "\x01"); // never shown: until it ends
        shown_ += terminal_.receiveAllWritten();
        return shown_;
    }

private:
    PtyPair terminal_;
    std::string shown_;
};

// Every line behind its port, as for a pipe: nothing redrawn, nothing lost.
void expectPlainLines(const std::string& shown, const std::vector<std::string>& ports) {
    EXPECT_EQ(shown.find("\033["), std::string::npos) << "rows redrawn: " << shown;
    std::istringstream lines(shown);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        bool named = false;
        for (const auto& port : ports)
            named = named || line.rfind(port + ": ", 0) == 0;
        EXPECT_TRUE(named) << line;
    }
}

// More boards than the terminal has rows: the texts come as lines, and every
// board's result, a missing port's too, is there at the end.
TEST(SeveralBoards, OnATerminalTooSmallForThemEveryTextIsALine) {
    Files files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    std::vector<std::unique_ptr<RunningSim>> sims;
    for (int board = 0; board < 2; ++board)
        sims.push_back(std::make_unique<RunningSim>(QStringList{"--quiet"}));
    auto ports = names(sims);
    ports.push_back(files.path("ttyMissing").toStdString());
    QStringList args = {"--flash", files.path("app.hex")};
    for (const auto& port : ports)
        args << "--port" << QString::fromStdString(port);
    SmallTerminal terminal(3); // three boards need four rows
    QProcess load;
    terminal.start(load, args);
    const std::string& shown = terminal.finish(load);
    ASSERT_EQ(load.state(), QProcess::NotRunning);
    EXPECT_EQ(load.exitCode(), 3);
    expectPlainLines(shown, ports);
    for (std::size_t board = 0; board < 2; ++board)
        EXPECT_NE(shown.find(ports[board] + ": Flash File successfully downloaded."),
                  std::string::npos)
            << shown;
    EXPECT_NE(shown.find(ports[2] + ": Error encountered while accessing the com port."),
              std::string::npos)
        << shown;
}

// A terminal that shrinks below the boards (SIGWINCH) turns the rows into
// lines, saying once more what each row showed.
TEST(SeveralBoards, ATerminalThatShrinksTurnsTheRowsIntoLines) {
    const WaitingBoards boards;
    const auto& ports = boards.ports;
    SmallTerminal terminal(24);
    QProcess load;
    terminal.start(load, boards.args);
    for (const auto& port : ports)
        ASSERT_TRUE(terminal.waitFor(load, port + "  Sending FLASH File"));
    terminal.resize(2);
    ::kill(static_cast<pid_t>(load.processId()), SIGWINCH);
    for (const auto& port : ports)
        EXPECT_TRUE(terminal.waitFor(load, port + ": Sending FLASH File"));
    ::kill(static_cast<pid_t>(load.processId()), SIGINT);
    terminal.finish(load);
    ASSERT_EQ(load.state(), QProcess::NotRunning);
    EXPECT_EQ(load.exitCode(), 130);
}

// Ctrl-C cancels every board, each one waiting on an unanswered line.
TEST(SeveralBoards, CtrlCCancelsThemAll) {
    const WaitingBoards boards;
    const auto& ports = boards.ports;
    const QStringList args = boards.args + QStringList{"--json"};
    QProcess load;
    load.setProcessEnvironment(loaderEnvironment());
    load.start(programPath("korvel-load"), args);
    std::string output;
    for (const auto& port : ports)
        ASSERT_TRUE(waitForOutput(load, output, port + ": Sending FLASH File")) << output;
    ::kill(static_cast<pid_t>(load.processId()), SIGINT);
    ASSERT_TRUE(load.waitForFinished(patienceMs));
    EXPECT_EQ(load.exitCode(), 130) << output;
    const Report report = readReport(load.readAllStandardOutput().toStdString(), ports);
    for (const auto& port : ports) {
        EXPECT_EQ(report.results.at(port)["outcome"].text(), "cancelled");
        // What the board learned before the cancel stays in its result.
        EXPECT_EQ(report.results.at(port)["bootloader"].text(), "1.3");
    }
    // Cancelled boards are counted on their own, not as failures.
    EXPECT_EQ(report.summary["cancelled"].number(), 2);
    EXPECT_EQ(report.summary["failed"].number(), 0);
    EXPECT_EQ(report.summary["succeeded"].number(), 0);
}

// A signal ends the run with its own status, whatever the boards did: here
// the first board's port is missing, which alone would give 3.
struct SignalRow {
    const char* name;
    int signal;
    int exitStatus;
};

void PrintTo(const SignalRow& row, std::ostream* out) {
    *out << row.name;
}

class RunEndedBySignal : public ::testing::TestWithParam<SignalRow> {};

TEST_P(RunEndedBySignal, ExitsWithTheSignalsStatus) {
    Files files;
    writeFile(files.path("app.hex"), "WAIT\r\n" + files.flash.text("\r\n"));
    RunningSim sim({"--quiet"});
    const std::string missing = files.path("ttyMissing").toStdString();
    const std::string port = sim.device().toStdString();
    QProcess load;
    load.setProcessEnvironment(loaderEnvironment());
    load.start(programPath("korvel-load"),
               {"--flash", files.path("app.hex"), "--json", "--port",
                QString::fromStdString(missing), "--port", sim.device()});
    std::string output;
    ASSERT_TRUE(waitForOutput(load, output, missing + ": Error encountered")) << output;
    ASSERT_TRUE(waitForOutput(load, output, port + ": Sending FLASH File")) << output;
    ::kill(static_cast<pid_t>(load.processId()), GetParam().signal);
    ASSERT_TRUE(load.waitForFinished(patienceMs));
    EXPECT_EQ(load.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(load.exitCode(), GetParam().exitStatus) << output;
    const Report report = readReport(load.readAllStandardOutput().toStdString(), {missing, port});
    EXPECT_EQ(report.results.at(missing)["reason"].text(), "port-missing");
    EXPECT_EQ(report.results.at(port)["outcome"].text(), "cancelled");
}

INSTANTIATE_TEST_SUITE_P(Signals, RunEndedBySignal,
                         ::testing::Values(SignalRow{"CtrlC", SIGINT, 130},
                                           SignalRow{"Terminate", SIGTERM, 143},
                                           SignalRow{"HangUp", SIGHUP, 129}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
