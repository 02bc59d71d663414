// korvel-load under faults: a target that vanishes, a port that is held,
// missing or forbidden, noise on the line, bad data and control files, and
// Ctrl-C at every stage. Each ends with its message and exit status, sends
// nothing it should not, and leaves the port free for the next download.
#include "HexFixture.h"
#include "Programs.h"
#include "PtyPair.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

struct Workspace {
    QTemporaryDir dir;
    HexFixture flash = HexFixture::make(300, 1); // 19 data records and the end record

    QString path(const char* name) const { return dir.path() + "/" + name; }
};

const std::string handshake = "$@&$";
const std::string portFailure = "Error encountered while accessing the com port.";
const std::string transferFailure = "Error encountered while downloading the firmware file.";

// CPU time and peak memory of the children this test process has waited for.
struct ChildUsage {
    std::chrono::microseconds cpu;
    long peakKb;
};

ChildUsage childUsage() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto micros = [](const timeval& t) {
        return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
    };
    return {micros(usage.ru_utime) + micros(usage.ru_stime), usage.ru_maxrss};
}

// Whether another program could take the port's lock right now.
bool lockIsFree(const QString& device) {
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Holds the port's lock as another serial program in exclusive mode does.
class ForeignLock {
public:
    explicit ForeignLock(const QString& device)
        : fd_(::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    ~ForeignLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

bool canRunAsNobody() {
    return ::geteuid() == 0 && QFile::exists("/usr/bin/setpriv");
}

// korvel-load as the unprivileged user `nobody`, outside every group.
LoadResult runLoadAsNobody(const QStringList& args) {
    return runProgram("/usr/bin/setpriv",
                      QStringList{"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                  programPath("korvel-load")} +
                          args);
}

// ---- the target vanishes --------------------------------------------------

// korvel-load's CPU time for one run. One that took a lost target for a
// silent line would wait out three 3-second waits; spinning through them
// would cost seconds of CPU, waiting in them next to none. (How soon it gives
// up is a matter of speed, measured in bench/.)
struct Measured {
    LoadResult result;
    std::chrono::microseconds cpu;
};

template <typename Run> Measured measured(Run run) {
    const auto before = childUsage();
    LoadResult result = run();
    return {std::move(result), childUsage().cpu - before.cpu};
}

void expectTargetLost(const Measured& run) {
    EXPECT_EQ(run.result.exitStatus, 5) << run.result.output; // the target was lost
    EXPECT_LT(run.cpu, 2s) << "CPU time of korvel-load: " << run.cpu.count() << " us";
}

// The device comes and goes under one name, as a USB adapter does.
TEST(TargetVanishes, AtALineAndTheNextDownloadWorksOnceThePortIsBack) {
    Workspace files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    const QString port = files.path("ttyTarget");
    const QStringList load = {"--port",          port,  "--flash", files.path("app.hex"),
                              "--on-line-error", "stop"};
    {
        RunningSim sim(
            {"--quiet", "--link", port, "--fault", "vanish:5", "--log", files.path("wire.log")});
        const auto run = measured([&] { return runLoad(load); });
        EXPECT_EQ(sim.waitForEnd(), 3); // korvel-sim's status for a vanished device
        expectTargetLost(run);
        EXPECT_TRUE(containsInOrder(run.result.output,
                                    {"Sending FLASH File - lines remaining *", transferFailure}))
            << run.result.output;
        EXPECT_EQ(readFile(files.path("wire.log")), handshake + records(files.flash, 1, 5));
    }
    const auto gone = runLoad(load);
    EXPECT_EQ(gone.exitStatus, 3);
    EXPECT_TRUE(
        containsInOrder(gone.output, {portFailure, port.toStdString() + ": no such device*"}))
        << gone.output;

    RunningSim back({"--quiet", "--link", port});
    const auto result = runLoad(load);
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_TRUE(containsInOrder(result.output, {"Flash File successfully downloaded."}));
}

TEST(TargetVanishes, WhileTheLoaderWaitsForTheBootloader) {
    Workspace files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    RunningSim sim({"--quiet"}); // the application never announces a bootloader
    QProcess load;
    load.setProcessEnvironment(loaderEnvironment());
    load.start(programPath("korvel-load"),
               {"--port", sim.device(), "--flash", files.path("app.hex"), "--wait"});
    std::string output;
    ASSERT_TRUE(waitForOutput(load, output, "Waiting for Bootloader Active Character")) << output;
    sim.stop(); // its pseudo-terminal goes with it
    // korvel-load's CPU time is counted once it is reaped; the sim's already was.
    const auto before = childUsage();
    ASSERT_TRUE(load.waitForFinished(patienceMs));
    output += load.readAllStandardError().toStdString();
    expectTargetLost({{load.exitCode(), output, {}}, childUsage().cpu - before.cpu});
    EXPECT_TRUE(containsInOrder(output, {transferFailure})) << output;
}

// ---- the target restarts ---------------------------------------------------

#ifdef KORVEL_FIRMWARE_DIR
// The reset button of a board running our bootloader, pressed while a file goes
// in: the bootloader announces itself where verdicts are due, and the download
// fails at once, naming the line, however the firmware then fares.
TEST(TargetRestarts, TheResetButtonMidFileFailsNamingTheLineNeverSucceeds) {
    QTemporaryDir dir;
    const QString app = dir.path() + "/app.hex";
    writeFile(app, HexFixture::make(28 * 1024, 3).text("\r\n")); // below the boot section
    RunningSim board({"--speed", "max", "--reset-on-open", "--quiet", "--bootloader",
                      KORVEL_FIRMWARE_DIR "/korvel-boot-standard-19200.hex"},
                     "korvel-board");
    QProcess load;
    load.setProcessEnvironment(loaderEnvironment());
    load.start(programPath("korvel-load"),
               {"--port", board.device(), "--wait", "--flash", app, "--on-line-error", "stop"});
    std::string output;
    ASSERT_TRUE(waitForOutput(load, output, "Sending FLASH File")) << output;
    ::kill(static_cast<pid_t>(board.processId()), SIGUSR1);
    ASSERT_TRUE(load.waitForFinished(patienceMs)) << output;
    output += load.readAllStandardError().toStdString();
    EXPECT_EQ(load.exitCode(), 5) << output;
    EXPECT_TRUE(containsInOrder(output, {"The target restarted at line *"})) << output;
    EXPECT_EQ(output.find("successfully"), std::string::npos) << output;
}
#endif

// ---- a port that cannot be had ---------------------------------------------

TEST(PortInUse, ByOurOwnLoaderInTheMiddleOfADownload) {
    Workspace files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    // The first record arrives garbled every time: the first loader asks what
    // to do and waits for an answer, the port held, for as long as it takes.
    RunningSim sim({"--quiet", "--fault", "checksum:1", "--log", files.path("wire.log")});
    QProcess first;
    first.setProcessEnvironment(loaderEnvironment());
    first.start(programPath("korvel-load"), {"--port", sim.device(), "--flash",
                                             files.path("app.hex"), "--on-line-error", "ask"});
    std::string firstOutput;
    ASSERT_TRUE(waitForOutput(first, firstOutput, "Continue with download? [y/N] ")) << firstOutput;

    EXPECT_FALSE(lockIsFree(sim.device())) << "other programs must see the port taken";
    const auto second = runLoad({"--port", sim.device(), "--flash", files.path("app.hex")});
    EXPECT_EQ(second.exitStatus, 3);
    EXPECT_TRUE(containsInOrder(
        second.output,
        {portFailure, sim.device().toStdString() + ": the port is in use by another program*"}))
        << second.output;

    ::kill(static_cast<pid_t>(first.processId()), SIGINT);
    ASSERT_TRUE(first.waitForFinished(patienceMs));
    EXPECT_EQ(first.exitCode(), 130);
    // The second loader sent nothing: one handshake, then only the first record's sends.
    const auto wire = readFile(files.path("wire.log"));
    EXPECT_EQ(wire.find(handshake, 1), std::string::npos) << wire;
    EXPECT_TRUE(lockIsFree(sim.device()));
}

TEST(PortInUse, ByAProgramHoldingItsLock) {
    Workspace files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    RunningSim sim({"--quiet", "--log", files.path("wire.log")});
    {
        const ForeignLock other(sim.device());
        ASSERT_TRUE(other.held());
        const auto result = runLoad({"--port", sim.device(), "--flash", files.path("app.hex")});
        EXPECT_EQ(result.exitStatus, 3);
        EXPECT_TRUE(containsInOrder(
            result.output,
            {portFailure, sim.device().toStdString() + ": the port is in use by another program*"}))
            << result.output;
        EXPECT_EQ(readFile(files.path("wire.log")), "");
    }
    const auto result = runLoad({"--port", sim.device(), "--flash", files.path("app.hex")});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
}

TEST(PortForbidden, ForAUserOutsideTheDialoutGroup) {
    if (!canRunAsNobody()) GTEST_SKIP() << "running korvel-load as nobody needs root and setpriv";
    Workspace files;
    RunningSim sim({"--quiet", "--log", files.path("wire.log")});
    // A fresh pseudo-terminal belongs to root and its tty group alone.
    const auto result = runLoadAsNobody({"--port", sim.device(), "--flash", "app.hex"});
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_TRUE(containsInOrder(result.output,
                                {portFailure, sim.device().toStdString() + ": permission denied*"}))
        << result.output;
    EXPECT_NE(result.output.find("join the 'dialout' group"), std::string::npos) << result.output;
    EXPECT_EQ(readFile(files.path("wire.log")), "");
}

// ---- bad input: data files, control package files, noise ------------------

using Content = std::function<std::string(const HexFixture& flash)>;
using WireFn = std::function<std::string(const HexFixture& flash)>;

struct InputRow {
    const char* name;
    std::vector<std::pair<const char*, Content>> files = {}; // written into the folder
    const char* fifo = nullptr;                               // made in the folder
    QStringList simArgs = {};
    QStringList loadArgs = {}; // {port} and {dir} are filled in
    const char* onLineError = "stop";
    std::vector<std::string> lines = {};
    int exitStatus = 1;
    WireFn wire = {};
    std::function<Bytes(const HexFixture&)> flashImage = [](const HexFixture&) { return Bytes{}; };
};

void PrintTo(const InputRow& row, std::ostream* out) {
    *out << row.name;
}

std::string fill(std::string text, const QString& dir, const QString& port) {
    for (const auto& [key, value] : {std::pair{"{port}", port}, std::pair{"{dir}", dir}})
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
            text.replace(at, std::string(key).size(), value.toStdString());
    return text;
}

const Content wholeHex = [](const HexFixture& f) { return f.text("\r\n"); };
const auto nothingSent = [](const HexFixture&) { return std::string(); };
const auto onlyTheHandshake = [](const HexFixture&) { return handshake; };
const auto wholeFlash = [](const HexFixture& f) { return f.image; };

// Line 2 with a NUL byte in place of one of its address digits.
std::string withNul(const HexFixture& f) {
    std::string line = f.records[1];
    line[4] = '\0';
    return line;
}

std::string lines(const std::string& line, int count) {
    return repeat(line + "\r\n", count);
}

// One record claiming 255 data bytes, followed by a megabyte of digits.
const std::string megabyteLine = ":FF" + std::string(std::size_t{1} << 20, '0');

// korvel-load needs about 15 MiB (several times that under the sanitizers),
// a megabyte burst included.
#if defined(__SANITIZE_ADDRESS__)
constexpr long peakMemoryLimitKb = 256 * 1024;
#else
constexpr long peakMemoryLimitKb = 64 * 1024;
#endif

class BadInput : public ::testing::TestWithParam<InputRow> {};

TEST_P(BadInput, EndsAsTheProtocolSays) {
    const InputRow& row = GetParam();
    Workspace files;
    for (const auto& [name, content] : row.files)
        writeFile(files.path(name), content(files.flash));
    if (row.fifo) {
        ASSERT_EQ(::mkfifo(files.path(row.fifo).toLocal8Bit().constData(), 0600), 0);
    }
    RunningSim sim(QStringList{"--quiet", "--log", files.path("wire.log"), "--flash-out",
                               files.path("flash.bin")} +
                   row.simArgs);
    QStringList args;
    for (const auto& arg : row.loadArgs)
        args << QString::fromStdString(fill(arg.toStdString(), files.dir.path(), sim.device()));
    const auto result = runLoad(args + QStringList{"--on-line-error", row.onLineError});
    const long peakKb = childUsage().peakKb; // korvel-load is the only child reaped so far
    sim.stop();

    SCOPED_TRACE("korvel-load printed:\n" + result.output.substr(0, 4000));
    EXPECT_EQ(result.exitStatus, row.exitStatus);
    std::vector<std::string> expected;
    for (const auto& line : row.lines)
        expected.push_back(fill(line, files.dir.path(), sim.device()));
    EXPECT_TRUE(containsInOrder(result.output, expected));
    const auto wire = readFile(files.path("wire.log"));
    const auto wanted = row.wire(files.flash);
    EXPECT_TRUE(wire == wanted) << "the target received " << wire.size() << " bytes, not "
                                << wanted.size() << ":\n"
                                << wire.substr(0, 400);
    EXPECT_EQ(readImage(files.path("flash.bin")), row.flashImage(files.flash));
    // Whatever arrives, korvel-load keeps no more than a few copies of it.
    EXPECT_GT(peakKb, 0);
    EXPECT_LT(peakKb, peakMemoryLimitKb) << "peak memory of korvel-load in KiB";
}

const QStringList flashArgs = {"--port", "{port}", "--flash", "{dir}/app.hex"};
const QStringList packageArgs = {"--port", "{port}", "--package", "{dir}/pkg.hct", "--wait"};
const QStringList packageSim = {"--kind", "package", "--start", "reset"};

Content text(std::string bytes) {
    return [bytes = std::move(bytes)](const HexFixture&) { return bytes; };
}

INSTANTIATE_TEST_SUITE_P(
    DataFiles, BadInput,
    ::testing::Values(
        InputRow{.name = "EmptyFile",
                 .files = {{"app.hex", text("")}},
                 .loadArgs = flashArgs,
                 .lines = {"Sending FLASH File - lines remaining *",
                           "Error encountered while downloading file.  No response from "
                           "bootloader at end of file."},
                 .exitStatus = 5,
                 .wire = onlyTheHandshake},
        InputRow{.name = "AFolder",
                 .loadArgs = {"--port", "{port}", "--flash", "{dir}"},
                 .lines = {"Opening the file {dir}.", "Error opening {dir}."},
                 .exitStatus = 6,
                 .wire = onlyTheHandshake},
        // Checked first, such a file never reaches the port; unchecked, the
        // line counter itself stops it (no end record: the count would stop there).
        InputRow{.name = "TooManyLinesForTheCounter",
                 .files = {{"app.hex", text(lines(":0000000000", 32768))}},
                 .loadArgs = flashArgs + QStringList{"--no-hex-check"},
                 .lines = {"Opening the file {dir}/app.hex.", transferFailure},
                 .exitStatus = 6,
                 .wire = onlyTheHandshake},
        InputRow{.name = "TooManyLinesInAnEepromFile",
                 .files = {{"ee.eep", text(lines(":0000000000", 32768))}},
                 .loadArgs = {"--port", "{port}", "--eeprom", "{dir}/ee.eep", "--no-hex-check"},
                 .lines = {"Opening the file {dir}/ee.eep.", transferFailure},
                 .exitStatus = 6,
                 .wire = [](const HexFixture&) { return handshake + "*"; }},
        // Longer than a line may be: named by the check, before the port.
        InputRow{.name = "AMegabyteLine",
                 .files = {{"app.hex", text(megabyteLine + "\r\n:00000001FF\r\n")}},
                 .loadArgs = flashArgs,
                 .lines = {"{dir}/app.hex: line 1 is longer than 64 KiB. Nothing was sent."},
                 .exitStatus = 6,
                 .wire = nothingSent},
        // Unchecked, the transfer finds it after the handshake.
        InputRow{.name = "AMegabyteLineUnchecked",
                 .files = {{"app.hex", text(megabyteLine + "\r\n:00000001FF\r\n")}},
                 .loadArgs = flashArgs + QStringList{"--no-hex-check"},
                 .lines = {"Opening the file {dir}/app.hex.", transferFailure},
                 .exitStatus = 6,
                 .wire = onlyTheHandshake},
        // The bootloader would take the flash file for EEPROM until the EEPROM
        // file ends: one that cannot end is refused before the port, checked or not.
        InputRow{.name = "AnEmptyEepromFileBeforeAFlashFile",
                 .files = {{"ee.eep", text("")}, {"app.hex", wholeHex}},
                 .loadArgs = {"--port", "{port}", "--eeprom", "{dir}/ee.eep", "--flash",
                              "{dir}/app.hex", "--no-hex-check"},
                 .lines = {"{dir}/ee.eep: the EEPROM file has no end-of-file record; without one "
                           "the bootloader would write the flash file that follows into EEPROM. "
                           "Nothing was sent."},
                 .exitStatus = 6,
                 .wire = nothingSent},
        InputRow{.name = "ABrokenRecordNeverReachesThePort",
                 .files = {{"app.hex", text(":0400000001020304F2\r\n:00000001FE\r\n")}},
                 .loadArgs = flashArgs,
                 .lines = {"{dir}/app.hex, line 2: the checksum is FE; the record needs FF. "
                           "Nothing was sent."},
                 .exitStatus = 6,
                 .wire = nothingSent},
        InputRow{.name = "AFifo",
                 .fifo = "fifo",
                 .loadArgs = {"--port", "{port}", "--flash", "{dir}/fifo"},
                 .lines = {"Opening the file {dir}/fifo.", "Error opening {dir}/fifo."},
                 .exitStatus = 6,
                 .wire = onlyTheHandshake},
        InputRow{.name = "AnEndlessDevice",
                 .loadArgs = {"--port", "{port}", "--flash", "/dev/zero"},
                 .lines = {"Opening the file /dev/zero.", "Error opening /dev/zero."},
                 .exitStatus = 6,
                 .wire = onlyTheHandshake},
        InputRow{.name = "NulBytesGoOutAsTheyStand",
                 .files = {{"app.hex",
                            [](const HexFixture& f) {
                                return f.records[0] + "\r\n" + withNul(f) + "\r\n" +
                                       records(f, 3, f.records.size()) + "\r\n";
                            }}},
                 .loadArgs = flashArgs + QStringList{"--no-hex-check"},
                 .onLineError = "continue",
                 .lines = {"Checksum error at line 2. Continue with download? [y/N] y",
                           "Error encountered while downloading file."},
                 .exitStatus = 5,
                 .wire =
                     [](const HexFixture& f) {
                         return handshake + f.records[0] + repeat(withNul(f), 3) +
                                records(f, 3, f.records.size());
                     },
                 .flashImage = [](const HexFixture& f) { return f.imageWithout(2); }}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ControlPackageFiles, BadInput,
    ::testing::Values(InputRow{.name = "Missing",
                               .simArgs = packageSim,
                               .loadArgs = packageArgs,
                               .lines = {portFailure},
                               .exitStatus = 6,
                               .wire = nothingSent},
                      InputRow{.name = "Empty",
                               .files = {{"pkg.hct", text("")}},
                               .simArgs = packageSim,
                               .loadArgs = packageArgs,
                               .lines = {transferFailure},
                               .exitStatus = 6,
                               .wire = nothingSent},
                      InputRow{.name = "TwoLines",
                               .files = {{"pkg.hct", text("1.3\r\napp.hex\r\n")}},
                               .simArgs = packageSim,
                               .loadArgs = packageArgs,
                               .lines = {transferFailure},
                               .exitStatus = 6,
                               .wire = nothingSent},
                      InputRow{.name = "FirstLineNotANumber",
                               .files = {{"pkg.hct", text("one\r\napp.hex\r\n\r\n")}},
                               .simArgs = packageSim,
                               .loadArgs = packageArgs,
                               .lines = {transferFailure},
                               .exitStatus = 6,
                               .wire = nothingSent},
                      InputRow{.name = "FirstLineEmpty",
                               .files = {{"pkg.hct", text("\r\napp.hex\r\n\r\n")}},
                               .simArgs = packageSim,
                               .loadArgs = packageArgs,
                               .lines = {"Invalid Control File !"},
                               .exitStatus = 6,
                               .wire = nothingSent}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Noise, BadInput,
    ::testing::Values(InputRow{.name = "BetweenVerdicts",
                               .files = {{"app.hex", wholeHex}},
                               .simArgs = {"--noise-verdicts"},
                               .loadArgs = flashArgs,
                               .lines = {"Flash File successfully downloaded."},
                               .exitStatus = 0,
                               .wire = [](const HexFixture& f) { return handshake + f.joined(); },
                               .flashImage = wholeFlash},
                      InputRow{.name = "InsteadOfAVerdict",
                               .files = {{"app.hex", wholeHex}},
                               .simArgs = {"--fault", "garbage:2"},
                               .loadArgs = flashArgs,
                               .lines = {"Flash File successfully downloaded."},
                               .exitStatus = 0,
                               .wire =
                                   [](const HexFixture& f) {
                                       return handshake + records(f, 1, 2) +
                                              records(f, 2, f.records.size());
                                   },
                               .flashImage = wholeFlash},
                      InputRow{.name = "AMegabyteAtOnce",
                               .files = {{"app.hex", wholeHex}},
                               .simArgs = {"--fault", "burst:2"},
                               .loadArgs = flashArgs,
                               .lines = {"Flash File successfully downloaded."},
                               .exitStatus = 0,
                               .wire =
                                   [](const HexFixture& f) {
                                       return handshake + records(f, 1, 2) +
                                              records(f, 2, f.records.size());
                                   },
                               .flashImage = wholeFlash}),
    [](const auto& info) { return std::string(info.param.name); });

// A data file the user may not read: as `nobody` when we are root (root reads
// any file), else with every permission taken away.
TEST(DataFile, ThatCannotBeRead) {
    Workspace files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(files.path("app.hex")).constData(), 0), 0);
    RunningSim sim({"--quiet", "--log", files.path("wire.log")});
    const QStringList args = {"--port",          sim.device(), "--flash", files.path("app.hex"),
                              "--on-line-error", "stop"};
    LoadResult result;
    if (::geteuid() == 0) {
        if (!canRunAsNobody()) GTEST_SKIP() << "needs setpriv to drop root";
        ::chmod(QFile::encodeName(files.dir.path()).constData(), 0755);
        ::chmod(QFile::encodeName(sim.device()).constData(), 0666);
        result = runLoadAsNobody(args);
    } else {
        result = runLoad(args);
    }
    EXPECT_EQ(result.exitStatus, 6);
    const std::string name = files.path("app.hex").toStdString();
    EXPECT_TRUE(containsInOrder(result.output,
                                {"Opening the file " + name + ".", "Error opening " + name + "."}))
        << result.output;
    EXPECT_EQ(readFile(files.path("wire.log")), handshake);
}

// A name with a comma, blanks and a byte that is no UTF-8 reaches the file
// system and the messages unchanged.
TEST(DataFile, WithCommasBlanksAndNonUtf8BytesInItsName) {
    Workspace files;
    const std::string name = files.dir.path().toStdString() + "/fw, v1 \xff\xfe.hex";
    {
        std::ofstream out(name, std::ios::binary);
        out << files.flash.text("\r\n");
    }
    RunningSim sim({"--quiet", "--log", files.path("wire.log")});
    // QProcess passes arguments as Unicode text; the shell hands over the raw bytes.
    const auto result = runProgram(
        "/bin/sh",
        {"-c", R"sh(exec "$0" --port "$1" --flash "$2/$(printf 'fw, v1 \377\376.hex')")sh",
         programPath("korvel-load"), sim.device(), files.dir.path()});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_TRUE(containsInOrder(
        result.output, {"Opening the file " + name + ".", "Flash File successfully downloaded."}))
        << result.output;
    EXPECT_EQ(readFile(files.path("wire.log")), handshake + files.flash.joined());
}

// ---- Ctrl-C ----------------------------------------------------------------

struct StageRow {
    const char* name;
    QStringList loadArgs; // after --port and --flash
    std::string shownAtStage;
};

void PrintTo(const StageRow& row, std::ostream* out) {
    *out << row.name;
}

// Record 1, then a line that no target answers: the transfer waits on it.
std::string unansweredSecondLine(const HexFixture& f) {
    return f.records[0] + "\r\nWAIT\r\n" + f.records.back() + "\r\n";
}

// Record 1, then record 2 with a wrong checksum: a question follows.
std::string badSecondRecord(const HexFixture& f) {
    std::string bad = f.records[1];
    bad.back() = bad.back() == '0' ? '1' : '0';
    return f.records[0] + "\r\n" + bad + "\r\n" + f.records.back() + "\r\n";
}

const StageRow stages[] = {
    {"HandshakeWait", {"--wait"}, "Waiting for Bootloader Active Character"},
    {"Transfer", {}, "Sending FLASH File"},
    // The bad record must reach the bootloader: unchecked.
    {"Question", {"--on-line-error", "ask", "--no-hex-check"}, "Continue with download? [y/N] "},
};

// The data file that keeps korvel-load at the stage.
std::string fileForStage(const StageRow& stage, const HexFixture& f) {
    return stage.loadArgs.contains("ask") ? badSecondRecord(f) : unansweredSecondLine(f);
}

termios settingsOf(const std::string& device) {
    termios settings{};
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        tcgetattr(fd, &settings);
        ::close(fd);
    }
    return settings;
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

// Reads the terminal until `text` appears (true) or it is taken for hung.
bool terminalShows(PtyPair& terminal, std::string& shown, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + korvel::testing::patience;
    while (shown.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        shown += terminal.receive(1 << 16, 50);
    return shown.find(text) != std::string::npos;
}

// Starts a download that stays at the stage, sends the signal, and checks that
// korvel-load ends with the status, its port closed, unlocked and as it was.
void expectPortGivenBackAfterSignal(const StageRow& stage, int signal, int exitStatus) {
    Workspace files;
    writeFile(files.path("app.hex"), fileForStage(stage, files.flash));
    RunningSim sim({"--quiet"});
    const std::string device = sim.device().toStdString();
    PtyPair terminal; // korvel-load's standard input and error, as in a shell
    const termios terminalBefore = settingsOf(terminal.slavePath());
    const termios lineBefore = settingsOf(device);

    QProcess load;
    load.setProcessEnvironment(loaderEnvironment());
    load.setStandardInputFile(QString::fromStdString(terminal.slavePath()));
    load.setStandardErrorFile(QString::fromStdString(terminal.slavePath()));
    load.start(programPath("korvel-load"),
               QStringList{"--port", sim.device(), "--flash", files.path("app.hex")} +
                   stage.loadArgs);
    std::string shown;
    ASSERT_TRUE(terminalShows(terminal, shown, stage.shownAtStage)) << shown;
    EXPECT_FALSE(lockIsFree(sim.device()));

    ::kill(static_cast<pid_t>(load.processId()), signal);
    ASSERT_TRUE(load.waitForFinished(patienceMs));
    EXPECT_EQ(load.exitStatus(), QProcess::NormalExit) << "korvel-load died of the signal";
    EXPECT_EQ(load.exitCode(), exitStatus) << shown;
    EXPECT_TRUE(lockIsFree(sim.device())) << "the port's lock outlived korvel-load";
    EXPECT_TRUE(sameSettings(settingsOf(device), lineBefore)) << "line settings not restored";
    EXPECT_TRUE(sameSettings(settingsOf(terminal.slavePath()), terminalBefore));

    // The next loader gets the port at once.
    const auto next = runLoad({"--port", sim.device()});
    EXPECT_EQ(next.exitStatus, 0) << next.output;
    EXPECT_TRUE(containsInOrder(next.output, {"Only the bootloader's version was read*"}))
        << next.output;
}

class CtrlC : public ::testing::TestWithParam<StageRow> {};

TEST_P(CtrlC, LeavesThePortClosedUnlockedAndAsItWas) {
    expectPortGivenBackAfterSignal(GetParam(), SIGINT, 130);
}

INSTANTIATE_TEST_SUITE_P(EachStage, CtrlC, ::testing::ValuesIn(stages),
                         [](const auto& info) { return std::string(info.param.name); });

// A shutdown (SIGTERM) or a closed terminal (SIGHUP) ends the download as
// Exit does in the window: no more questions, the port given back, and the
// shell's status for the signal.
struct ExitSignalRow {
    const char* name;
    int signal;
    int exitStatus;
    const StageRow& stage;
};

void PrintTo(const ExitSignalRow& row, std::ostream* out) {
    *out << row.name;
}

class ExitSignal : public ::testing::TestWithParam<ExitSignalRow> {};

TEST_P(ExitSignal, StopsTheDownloadAndGivesThePortBack) {
    const auto& row = GetParam();
    expectPortGivenBackAfterSignal(row.stage, row.signal, row.exitStatus);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExitSignal,
    ::testing::Values(ExitSignalRow{"TermDuringTheTransfer", SIGTERM, 143, stages[1]},
                      ExitSignalRow{"TermWhileWaitingForTheBootloader", SIGTERM, 143, stages[0]},
                      ExitSignalRow{"HangUpAtAQuestion", SIGHUP, 129, stages[2]},
                      ExitSignalRow{"HangUpDuringTheTransfer", SIGHUP, 129, stages[1]}),
    [](const auto& info) { return std::string(info.param.name); });

int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

long residentKb(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr int cycles = 60; // the sanitizer's leak check watches every cycle as well
#else
constexpr int cycles = 200;
#endif
constexpr int warmUpCycles = 15;

// One long-lived target across many cancelled downloads: what a session at a
// production line does. Nothing may pile up in the target or in the caller.
TEST(CtrlC, ManyCancelledDownloadsLeaveNothingBehind) {
    Workspace files;
    writeFile(files.path("transfer.hex"), unansweredSecondLine(files.flash));
    writeFile(files.path("question.hex"), badSecondRecord(files.flash));
    RunningSim sim({"--quiet", "--start", "reset"});
    // Let the bootloader announce itself once; from then on it only answers.
    ASSERT_EQ(runLoad({"--port", sim.device(), "--wait"}).exitStatus, 0);

    int descriptorsAfterWarmUp = 0;
    long simKbAfterWarmUp = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const StageRow& stage = stages[cycle % 3];
        const QString file =
            files.path(stage.loadArgs.contains("ask") ? "question.hex" : "transfer.hex");
        QProcess load;
        load.setProcessEnvironment(loaderEnvironment());
        load.start(programPath("korvel-load"),
                   QStringList{"--port", sim.device(), "--flash", file} + stage.loadArgs);
        std::string output;
        ASSERT_TRUE(waitForOutput(load, output, stage.shownAtStage)) << "cycle " << cycle << ":\n"
                                                                     << output;
        ::kill(static_cast<pid_t>(load.processId()), SIGINT);
        ASSERT_TRUE(load.waitForFinished(patienceMs));
        ASSERT_EQ(load.exitCode(), 130) << "cycle " << cycle << ":\n" << output;
        if (cycle + 1 == warmUpCycles) {
            descriptorsAfterWarmUp = openDescriptors();
            simKbAfterWarmUp = residentKb(sim.processId());
        }
    }
    ASSERT_GT(simKbAfterWarmUp, 0);
    EXPECT_EQ(openDescriptors(), descriptorsAfterWarmUp);
    EXPECT_LE(residentKb(sim.processId()), simKbAfterWarmUp + 256)
        << "korvel-sim grew from " << simKbAfterWarmUp << " KiB";
    EXPECT_TRUE(lockIsFree(sim.device()));
}

} // namespace
