// korvel-board itself, with programs of its own where the bootloader goes
// (tests/fixtures/avr/chip-probe.c, built for each chip): the chips of --mcu
// and their self-programming, power cuts, the files it takes and refuses, and
// the debugger's port.
#include "Programs.h"
#include "Terminal.h"
#include "TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <signal.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString chipProbe(const char* mcu) {
    return QStringLiteral(KORVEL_CHIP_PROBE_DIR "/chip-probe-") + mcu + ".hex";
}

// The hex numbers of a probe's answer after its letter ("r 43 0426 ..."); none
// when the answer is not there.
std::vector<unsigned> numbersOf(const std::string& received, char letter) {
    const auto at = received.find(std::string(1, letter) + ' ');
    if (at == std::string::npos) return {};
    std::istringstream line(received.substr(at + 2, received.find('\r', at) - at - 2));
    std::vector<unsigned> numbers;
    for (unsigned number = 0; line >> std::hex >> number;)
        numbers.push_back(number);
    return numbers;
}

// Makes sure the probe runs, past any line it printed when it started: what
// the host sends while the chip is held in reset (its start-up time) is lost,
// so the question is asked again until it is answered.
void waitUntilRunning(Terminal& terminal) {
    QDeadlineTimer deadline(patienceMs);
    std::string answer;
    // Each ask waits twice as long as the last: a board that a busy machine
    // starves reads the asks of a whole while at once, and more than the
    // chip's buffer holds would overrun it while it answers the first.
    for (int wait = 400; answer.find("s\r\n") == std::string::npos && !deadline.hasExpired();
         wait = std::min(2 * wait, 3200)) {
        terminal.send("S");
        answer = terminal.readUntil("s\r\n", wait);
    }
    EXPECT_NE(answer.find("s\r\n"), std::string::npos);
}

// A board running the chip probe for `mcu` at --speed max, its device open,
// its memory written out at the end.
class ProbeBoard {
public:
    explicit ProbeBoard(const char* mcu, const QStringList& extra = {})
        : board_(QStringList{"--speed", "max", "--mcu", mcu, "--bootloader", chipProbe(mcu),
                             "--flash-out", path("flash.bin"), "--eeprom-out", path("eeprom.bin")}
                     << extra,
                 "korvel-board", path("board.log")),
          terminal_(board_.device(), 19200) {}

    QString path(const char* name) const { return dir_.path() + "/" + name; }
    Terminal& terminal() { return terminal_; }
    void signal(int number) { ::kill(static_cast<pid_t>(board_.processId()), number); }
    // Sends `command` and reads up to the end of the probe's next line.
    std::string ask(const std::string& command) {
        terminal_.send(command);
        return terminal_.readUntil("\r\n");
    }
    void waitUntilRunning() { ::waitUntilRunning(terminal_); }
    int stop() { return board_.stop(); }
    std::string log() const { return readFile(path("board.log")); }
    Bytes flash() const { return readImage(path("flash.bin")); }
    Bytes eeprom() const { return readImage(path("eeprom.bin")); }

private:
    QTemporaryDir dir_;
    RunningSim board_;
    Terminal terminal_;
};

struct ChipRow {
    const char* mcu;
    std::size_t flashSize;
    std::size_t eepromSize;
    std::size_t pageSize;
    std::size_t nrwwStart;
    std::size_t bootStart; // where its probe is built
};

void PrintTo(const ChipRow& row, std::ostream* out) {
    *out << row.mcu;
}

class BoardChip : public ::testing::TestWithParam<ChipRow> {};

// The datasheet's model of each chip as the probe sees it: the application
// section goes on being written while the CPU runs and reads garbage from it,
// the boot section's writes halt the CPU, EEPE stays set while the CPU runs,
// the reset flags, and the memories' sizes and pages.
TEST_P(BoardChip, WritesAndResetsAsTheDatasheetSays) {
    const ChipRow& chip = GetParam();
    ProbeBoard board(chip.mcu);
    board.waitUntilRunning();
    board.signal(SIGUSR1);
    EXPECT_NE(board.terminal().readUntil("\r\n").find("probe 02 1"), std::string::npos)
        << "EXTRF, RAM kept";

    const auto rww = numbersOf(board.ask("R"), 'r');
    ASSERT_EQ(rww.size(), 10u);
    EXPECT_EQ(rww[0], 0x43u) << "RWWSB, PGERS and SPMEN during the erase";
    EXPECT_GE(rww[1], 1062u) << "4.25 ms for the erase";
    EXPECT_LE(rww[1], 1070u);
    EXPECT_GT(rww[2], 0u) << "the CPU went on meanwhile";
    EXPECT_NE(rww[3], 0xFFu) << "the erased byte read while busy";
    EXPECT_EQ(rww[4], 0x40u) << "RWWSB alone once done";
    EXPECT_NE(rww[5], 0xFFu) << "still blocked until RWWSRE";
    EXPECT_EQ(rww[6], 0xFFu) << "re-enabled";
    EXPECT_EQ(rww[7], 0x45u) << "RWWSB, PGWRT and SPMEN during the write";
    EXPECT_NE(rww[8], 0x5Au) << "the written byte read while busy";
    EXPECT_EQ(rww[9], 0x5Au);

    EXPECT_EQ(numbersOf(board.ask("A"), 'a'), std::vector<unsigned>{0x0A})
        << "a write without an erase only clears bits";
    const auto nrww = numbersOf(board.ask("N"), 'n');
    ASSERT_EQ(nrww.size(), 2u);
    EXPECT_GE(nrww[0], 2125u) << "8.5 ms for erase and write";
    EXPECT_EQ(nrww[1], 0u) << "the CPU was halted";
    const auto eeprom = numbersOf(board.ask("EQ"), 'e');
    ASSERT_EQ(eeprom.size(), 3u);
    EXPECT_GE(eeprom[0], 850u) << "3.4 ms for an EEPROM byte";
    EXPECT_GT(eeprom[1], 0u) << "the CPU went on meanwhile";
    EXPECT_EQ(eeprom[2] & 0x02u, 0x02u) << "EEPE set just after the write began";

    board.waitUntilRunning();
    board.signal(SIGUSR2);
    EXPECT_NE(board.terminal().readUntil("\r\n").find("probe 01 0"), std::string::npos)
        << "a power cut: PORF, RAM lost";
    EXPECT_NE(board.ask("W").find("probe 08"), std::string::npos)
        << "WDRF, back at the boot section";

    EXPECT_EQ(board.stop(), 0) << board.log();
    EXPECT_NE(board.log().find("power cut at"), std::string::npos) << board.log();
    const Bytes flash = board.flash();
    ASSERT_EQ(flash.size(), chip.flashSize);
    EXPECT_EQ(Bytes(flash.begin(), flash.begin() + chip.pageSize), Bytes(chip.pageSize, 0x0A));
    EXPECT_EQ(flash[chip.pageSize], 0xFF) << "one page";
    const auto nrwwPage = flash.begin() + static_cast<std::ptrdiff_t>(chip.nrwwStart);
    EXPECT_EQ(Bytes(nrwwPage, nrwwPage + chip.pageSize), Bytes(chip.pageSize, 0x3C));
    EXPECT_NE(flash[chip.bootStart], 0xFF) << "the probe where the boot section starts";
    const Bytes written = board.eeprom();
    ASSERT_EQ(written.size(), chip.eepromSize);
    EXPECT_EQ(written.back(), 'Q');
}

const ChipRow chipRows[] = {
    {"atmega168", 16 * 1024, 512, 128, 0x3800, 0x3C00},
    {"atmega328p", 32 * 1024, 1024, 128, 0x7000, 0x7C00},
    {"atmega644p", 64 * 1024, 2048, 256, 0xE000, 0xFC00},
    {"atmega1284p", 128 * 1024, 4096, 256, 0x1E000, 0x1FC00},
    {"atmega2560", 256 * 1024, 4096, 256, 0x3E000, 0x3FC00},
};

INSTANTIATE_TEST_SUITE_P(Board, BoardChip, ::testing::ValuesIn(chipRows),
                         [](const auto& info) { return std::string(info.param.mcu); });

// The temporary page buffer reads 0xFFFF in every word the program has not
// filled, after every kind of reset and after re-enabling the section
// (tests/fixtures/avr/page-buffer.c): a page written from one filled word
// leaves the rest erased.
TEST(BoardPageBuffer, IsEmptyAfterEveryResetAndEveryRwwEnable) {
    QTemporaryDir dir;
    RunningSim board({"--speed", "max", "--bootloader", QStringLiteral(KORVEL_PAGE_BUFFER_HEX)},
                     "korvel-board", dir.path() + "/board.log");
    Terminal terminal(board.device(), 19200);
    const auto ask = [&terminal](const std::string& command) {
        terminal.send(command);
        return terminal.readUntil("\r\n");
    };
    const auto signal = [&board, &terminal](int number) {
        ::kill(static_cast<pid_t>(board.processId()), number);
        return terminal.readUntil("\r\n");
    };
    struct Emptying {
        const char* name;
        std::function<std::string()> happen; // the program's answer, or its start
    };
    const Emptying emptyings[] = {
        {"RWWSRE", [&ask] { return ask("V"); }},
        {"the reset button", [&signal] { return signal(SIGUSR1); }},
        {"the watchdog", [&ask] { return ask("W"); }},
        {"a power cut", [&signal] { return signal(SIGUSR2); }},
    };
    waitUntilRunning(terminal);
    for (const Emptying& emptying : emptyings) {
        EXPECT_EQ(ask("G"), "g\r\n") << emptying.name;
        const std::string answer = emptying.happen();
        EXPECT_TRUE(answer == "v\r\n" || answer == "buffer\r\n") << emptying.name << ": " << answer;
        waitUntilRunning(terminal);
        EXPECT_EQ(numbersOf(ask("F"), 'f'), (std::vector<unsigned>{0x12, 0xFF})) << emptying.name;
    }
    EXPECT_EQ(board.stop(), 0) << readFile(dir.path() + "/board.log");
}

// MCUSR as the probe tells it after a reset: EXTRF, and PORF beside it when
// the reset came before the probe had cleared the power-on flag (in its
// start-up time), as the chip keeps it.
bool externalReset(const std::string& line) {
    const auto at = line.find("probe ");
    const unsigned flags =
        at == std::string::npos ? 0 : std::stoul(line.substr(at + 6, 2), nullptr, 16);
    return flags == 0x02 || flags == 0x03;
}

TEST(BoardResets, ComeWhenTheHostOpensTheDevice) {
    QTemporaryDir dir;
    RunningSim board({"--speed", "max", "--reset-on-open", "--bootloader", chipProbe("atmega328p")},
                     "korvel-board", dir.path() + "/board.log");
    for (int opening = 1; opening <= 2; ++opening) {
        Terminal terminal(board.device(), 19200);
        EXPECT_TRUE(externalReset(terminal.readUntil("\r\n"))) << opening;
    }
    EXPECT_EQ(board.stop(), 0) << readFile(dir.path() + "/board.log");
}

bool appears(const QString& path) {
    QDeadlineTimer deadline(patienceMs);
    while (!QFileInfo::exists(path) && !deadline.hasExpired())
        QThread::msleep(20); // the board writes it in its own time; nothing to wait on here
    return QFileInfo::exists(path);
}

// A program too busy to read: the chip keeps three characters (two in its
// buffer, one in its shift register), the line loses the rest (DOR0), and the
// board ends with status 3. The files follow memory meanwhile.
TEST(BoardLine, LosesWhatTheReceiveBufferCannotHold) {
    QTemporaryDir dir;
    writeFile(dir.path() + "/ee.hex", ":020010005AA5EF\r\n:00000001FF\r\n");
    ProbeBoard board("atmega328p", {"--eeprom", dir.path() + "/ee.hex"});
    board.waitUntilRunning();
    ASSERT_EQ(numbersOf(board.ask("EA"), 'e').size(), 3u);
    ASSERT_EQ(numbersOf(board.ask("R"), 'r').size(), 10u);
    // Written once memory has been still for 100 ms, while the board runs on.
    ASSERT_TRUE(appears(board.path("eeprom.bin")));
    ASSERT_TRUE(appears(board.path("flash.bin")));

    // 20 ms without reading while ten characters arrive (0.52 ms each at 19200):
    // the chip keeps three, the line loses seven.
    board.terminal().send("P0123456789");
    const std::string echoed = board.terminal().readUntil("p\r\n012");
    EXPECT_NE(echoed.find("p\r\n012"), std::string::npos) << echoed;
    EXPECT_EQ(board.stop(), 3);
    const std::string log = board.log();
    EXPECT_NE(log.find("the chip held three unread ones (two in its buffer, one in its shift "
                       "register): \"3"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("(7 in all)"), std::string::npos) << log;
    EXPECT_EQ(log.find("(8 in all)"), std::string::npos) << log;
    const Bytes eeprom = board.eeprom();
    ASSERT_EQ(eeprom.size(), 1024u);
    EXPECT_EQ(eeprom[0x10], 0x5A) << "preloaded";
    EXPECT_EQ(eeprom[0x11], 0xA5) << "preloaded";
    EXPECT_EQ(eeprom.back(), 'A');
}

// The program resets itself by watchdog while the host is still sending: the
// characters that were on their way reach the program that starts next.
TEST(BoardLine, GoesOnAcrossAWatchdogReset) {
    ProbeBoard board("atmega328p");
    board.waitUntilRunning();
    // 60 characters take 31 ms at 19200; the watchdog resets after 15 ms.
    board.terminal().send("W" + std::string(60, 'x'));
    EXPECT_NE(board.terminal().readUntil("probe 08").find("probe 08"), std::string::npos);
    board.terminal().send("hello");
    EXPECT_NE(board.terminal().readUntil("hello").find("hello"), std::string::npos);
}

TEST(BoardRww, RunningCodeThereWhileItIsBusyStopsTheChipUntilAReset) {
    ProbeBoard board("atmega328p");
    board.waitUntilRunning();
    // The board runs the chip on (a millisecond of its time) before it looks
    // at signals: the jump that follows the answer is done by then.
    EXPECT_NE(board.ask("X").find("x\r\n"), std::string::npos);
    board.signal(SIGUSR1);
    EXPECT_NE(board.terminal().readUntil("\r\n").find("probe 02"), std::string::npos);
    EXPECT_EQ(board.stop(), 0);
    EXPECT_NE(board.log().find("the program went to 0x0000 in the read-while-write section while "
                               "RWWSB was set"),
              std::string::npos)
        << board.log();
}

// The last number before `after` in a text ("26 of 64 words erased").
unsigned numberBefore(const std::string& text, const std::string& after) {
    const auto at = text.find(after);
    if (at == std::string::npos || at == 0) return 0;
    auto from = text.find_last_not_of("0123456789", at - 1);
    return static_cast<unsigned>(std::stoul(text.substr(from + 1, at - from - 1)));
}

// Cuts aimed at writes: what the page and the EEPROM byte are left holding is
// what the board tells, and only what the operation could have done.
TEST(BoardPowerCut, InsideWritesLeavesThemPartlyDone) {
    ProbeBoard board("atmega328p", {"--power-cuts-in-writes", "--seed", "3"});
    board.waitUntilRunning();
    ASSERT_EQ(numbersOf(board.ask("R"), 'r').size(), 10u); // page 0 holds 0x5A
    board.signal(SIGUSR2);
    EXPECT_NE(board.ask("R").find("probe 01 0"), std::string::npos) << "cut in the erase";
    ASSERT_EQ(numbersOf(board.ask("EQ"), 'e').size(), 3u);
    board.signal(SIGUSR2);
    EXPECT_NE(board.ask("EZ").find("probe 01 0"), std::string::npos) << "cut in the EEPROM write";
    EXPECT_EQ(board.stop(), 0);

    const std::string log = board.log();
    const auto erase = log.find("a page erase at 0x0000 (");
    ASSERT_NE(erase, std::string::npos) << log;
    const unsigned erased = numberBefore(log.substr(erase), " of 64 words erased");
    const Bytes flash = board.flash();
    ASSERT_EQ(flash.size(), 32u * 1024);
    unsigned wordsErased = 0;
    for (std::size_t at = 0; at < 128; ++at) {
        EXPECT_EQ(flash[at] & 0x5A, 0x5A) << "an erase only sets bits, at " << at;
        if (at % 2 == 0) wordsErased += flash[at] == 0xFF && flash[at + 1] == 0xFF;
    }
    EXPECT_GE(wordsErased, erased);
    EXPECT_LT(wordsErased, 64u) << "the seed leaves some words as they were";

    const std::map<std::string, std::uint8_t> outcomes = {{"left its old value 0x51", 'Q'},
                                                          {"left erased, 0xFF", 0xFF},
                                                          {"left the new value 0x5A", 'Z'}};
    const auto told = std::find_if(outcomes.begin(), outcomes.end(), [&log](const auto& outcome) {
        return log.find(outcome.first) != std::string::npos;
    });
    ASSERT_NE(told, outcomes.end()) << log;
    EXPECT_NE(log.find("an EEPROM write at 0x03FF (" + told->first + ")"), std::string::npos)
        << log;
    EXPECT_EQ(board.eeprom().back(), told->second);
}

TEST(BoardPowerCut, AtChosenInstantsOfTheChipsClock) {
    QTemporaryDir dir;
    RunningSim board({"--speed", "real", "--bootloader", chipProbe("atmega328p"), "--power-cut-ms",
                      "900", "--power-cut-ms", "500.25"},
                     "korvel-board", dir.path() + "/board.log");
    Terminal terminal(board.device(), 19200);
    for (int cut = 1; cut <= 2; ++cut) {
        waitUntilRunning(terminal);
        EXPECT_NE(terminal.readUntil("\r\n").find("probe 01 0"), std::string::npos) << cut;
    }
    EXPECT_EQ(board.stop(), 0);
    const std::string log = readFile(dir.path() + "/board.log");
    EXPECT_TRUE(containsInOrder(
        log,
        {"korvel-board: power cut at 0.500250 s of the chip's clock: nothing was being "
         "written (--seed *",
         "korvel-board: power cut at 0.900000 s of the chip's clock: nothing was being written"}))
        << log;
}

// As on the chip, what the host sends while the power is off or the chip
// starts up is gone; the board counts it, apart from what the chip loses by
// being slow.
TEST(BoardPowerCut, CharactersSentWhileTheChipIsHeldAreLost) {
    ProbeBoard board("atmega328p");
    board.waitUntilRunning();
    board.signal(SIGUSR2);
    // A character every 2 ms until the probe has started again: 165 ms off
    // and starting up.
    std::string received;
    for (int sent = 0; received.find("probe") == std::string::npos && sent < 30000; ++sent) {
        board.terminal().send("x");
        received += board.terminal().readUntil("probe", 2);
    }
    // "probe" may have come in two reads, the second taking the line's end.
    if (received.find("\r\n", received.find("probe")) == std::string::npos)
        received += board.terminal().readUntil("\r\n");
    EXPECT_NE(received.find("probe 01 0"), std::string::npos) << received;
    EXPECT_EQ(board.stop(), 0) << "no character lost for want of room";
    EXPECT_NE(board.log().find(" character(s) from the host arrived while the chip was held in "
                               "reset: lost"),
              std::string::npos)
        << board.log();
}

// Files the board is given, refused before anything runs, named with their option.
struct FileRow {
    const char* name;
    QStringList args; // {dir} the test's folder
    int status;
    std::string message; // "{dir}" as in args
};

void PrintTo(const FileRow& row, std::ostream* out) {
    *out << row.name;
}

class BoardFiles : public ::testing::TestWithParam<FileRow> {};

TEST_P(BoardFiles, AreRefusedWithTheOptionNamed) {
    const FileRow& row = GetParam();
    QTemporaryDir dir;
    const QString folder = dir.path();
    const std::string image = ":020000000C94"
                              "5E\r\n:00000001FF\r\n";
    writeFile(folder + "/app.hex", image);
    writeFile(folder + "/ee.hex", image);
    writeFile(folder + "/bad.hex", ":10000000ZZ\r\n");
    writeFile(folder + "/high.hex", ":107C000000000000000000000000000000000000"
                                    "74\r\n:00000001FF\r\n");
    ASSERT_TRUE(QFile::link(chipProbe("atmega328p"), folder + "/probe-link"));
    ASSERT_EQ(::link((folder + "/ee.hex").toLocal8Bit().constData(),
                     (folder + "/ee-link.hex").toLocal8Bit().constData()),
              0);
    ASSERT_EQ(::mkfifo((folder + "/fifo").toLocal8Bit().constData(), 0600), 0);
    { std::ofstream huge((folder + "/huge.hex").toStdString()); }
    ASSERT_EQ(::truncate((folder + "/huge.hex").toLocal8Bit().constData(), 1L << 30), 0);

    QStringList args;
    if (!row.args.contains("--bootloader")) args << "--bootloader" << chipProbe("atmega328p");
    for (QString arg : row.args)
        args << arg.replace("{dir}", folder);
    const LoadResult result = runProgram(programPath("korvel-board"), args);
    EXPECT_EQ(result.exitStatus, row.status) << result.output;
    std::string message = row.message;
    for (auto at = message.find("{dir}"); at != std::string::npos; at = message.find("{dir}"))
        message.replace(at, 5, folder.toStdString());
    EXPECT_NE(result.output.find("korvel-board: " + message), std::string::npos) << result.output;
    EXPECT_EQ(readFile(folder + "/app.hex"), image) << "the image read stays as it was";
}

const FileRow fileRows[] = {
    {"OutputOntoItsOwnImage",
     {"--flash", "{dir}/app.hex", "--flash-out", "{dir}/app.hex"},
     1,
     "--flash-out {dir}/app.hex is the same file as --flash {dir}/app.hex"},
    {"OutputThroughALinkToTheBootloader",
     {"--flash-out", "{dir}/probe-link"},
     1,
     "--flash-out {dir}/probe-link is the same file as --bootloader"},
    {"OutputAHardLinkOfTheEepromImage",
     {"--eeprom", "{dir}/ee.hex", "--eeprom-out", "{dir}/ee-link.hex"},
     1,
     "--eeprom-out {dir}/ee-link.hex is the same file as --eeprom {dir}/ee.hex"},
    {"BothOutputsInOneFile",
     {"--flash-out", "{dir}/out.bin", "--eeprom-out", "{dir}/out.bin"},
     1,
     "--flash-out {dir}/out.bin is the same file as --eeprom-out {dir}/out.bin"},
    {"OutputADevice",
     {"--flash-out", "/dev/null"},
     1,
     "--flash-out /dev/null is a device; it takes a regular file"},
    {"OutputAFolder",
     {"--eeprom-out", "{dir}"},
     1,
     "--eeprom-out {dir} is a folder; it takes a regular file"},
    {"OutputInAFolderThatIsNotThere",
     {"--flash-out", "{dir}/none/flash.bin"},
     1,
     "--flash-out {dir}/none/flash.bin: the folder {dir}/none is not there"},
    {"OutputInAFileTakenForAFolder",
     {"--eeprom-out", "{dir}/app.hex/eeprom.bin"},
     1,
     "--eeprom-out {dir}/app.hex/eeprom.bin: {dir}/app.hex is no folder"},
    {"OutputOntoTheDevicesLink",
     {"--link", "{dir}/board", "--flash-out", "{dir}/board"},
     1,
     "--flash-out {dir}/board is the same file as --link {dir}/board"},
    {"OutputADescriptor",
     {"--flash-out", "/dev/fd/1"},
     1,
     "--flash-out /dev/fd/1 names a descriptor; it takes a regular file"},
    {"ImageADevice",
     {"--flash", "/dev/zero"},
     1,
     "--flash /dev/zero is a device; it takes a regular file"},
    {"ImageAFolder", {"--flash", "{dir}"}, 1, "--flash {dir} is a folder; it takes a regular file"},
    {"ImageAFifo",
     {"--eeprom", "{dir}/fifo"},
     1,
     "--eeprom {dir}/fifo is a FIFO; it takes a regular file"},
    {"ImageLongerThanTheChipCanNeed",
     {"--flash", "{dir}/huge.hex"},
     1,
     "--flash {dir}/huge.hex is longer than 1114112 bytes, more than any Intel HEX image of a "
     "32768-byte memory takes"},
    {"ImageMissing",
     {"--flash", "{dir}/none.hex"},
     1,
     "cannot read --flash {dir}/none.hex: No such file or directory"},
    {"ImageDamaged", {"--eeprom", "{dir}/bad.hex"}, 1, "--eeprom {dir}/bad.hex, line 1: "},
    {"ImageBeyondTheEeprom",
     {"--eeprom", "{dir}/high.hex"},
     1,
     "--eeprom {dir}/high.hex reaches 0x7C0F, beyond the 1024 bytes there are"},
    {"BootloaderOutsideTheBootSections",
     {"--bootloader", "{dir}/app.hex"},
     1,
     "--bootloader {dir}/app.hex starts at 0x0000, which is no boot section start of the "
     "ATmega328P (0x7E00, 0x7C00, 0x7800, 0x7000)"},
    {"ApplicationIntoTheBootSection",
     {"--flash", "{dir}/high.hex"},
     1,
     "--flash {dir}/high.hex reaches 0x7C0F, into the boot section at 0x7C00"},
    {"UnknownChip",
     {"--mcu", "atmega8"},
     2,
     "--mcu takes one of atmega168, atmega328p, atmega644p, atmega1284p, atmega2560 (also as "
     "m328p or ATmega328P)"},
    {"DebuggerPortZero", {"--gdb", "0"}, 2, "--gdb takes a TCP port from 1 to 65535"},
};

INSTANTIATE_TEST_SUITE_P(Board, BoardFiles, ::testing::ValuesIn(fileRows),
                         [](const auto& info) { return std::string(info.param.name); });

// To a file already there, and to one not there yet (a dangling link).
// A usage error says what is wrong on one line and where help is, not the whole help.
TEST(BoardUsage, ErrorsAreOneLineAndAPointerToHelp) {
    const QStringList commandLines[] = {{"--mcu", "atmega8"}, {"--no-such-option"}, {"--speed"}};
    for (const QStringList& args : commandLines) {
        const LoadResult result = runProgram(programPath("korvel-board"), args);
        EXPECT_EQ(result.exitStatus, 2) << result.output;
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 2) << result.output;
        EXPECT_EQ(result.output.rfind("korvel-board: ", 0), 0u) << result.output;
        EXPECT_NE(result.output.find("\nTry 'korvel-board --help' for more information.\n"),
                  std::string::npos)
            << result.output;
    }
}

TEST(BoardOutputs, GoThroughASymbolicLinkWhichStays) {
    for (const bool targetThere : {true, false}) {
        QTemporaryDir dir;
        const QString link = dir.path() + "/flash-link";
        if (targetThere) writeFile(dir.path() + "/flash.bin", "old");
        ASSERT_TRUE(QFile::link("flash.bin", link));
        RunningSim board({"--quiet", "--bootloader", chipProbe("atmega328p"), "--flash-out", link},
                         "korvel-board");
        EXPECT_EQ(board.stop(), 0) << targetThere;
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << targetThere;
        EXPECT_EQ(readImage(dir.path() + "/flash.bin").size(), 32u * 1024) << targetThere;
    }
}

// Without --bootloader, the chip's standard image where the programs' own
// folder says: the package's place, named in the message when it is not there.
TEST(BoardDefaultBootloader, IsTheChipsOwnAndNamedWhenMissing) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("bin"));
    const QString program = dir.path() + "/bin/korvel-board";
    ASSERT_TRUE(QFile::copy(programPath("korvel-board"), program));
    const std::string firmware = dir.path().toStdString() + "/share/korvel-bootloader/firmware/";
    const std::pair<const char*, std::string> chips[] = {
        {"atmega328p", "the standard bootloader of the ATmega328P is not there (" + firmware +
                           "korvel-boot-standard-19200.hex)"},
        {"atmega2560", "the standard bootloader of the ATmega2560 is not there (" + firmware +
                           "korvel-atmega2560-boot-standard-19200.hex)"},
    };
    for (const auto& [mcu, message] : chips) {
        const LoadResult result = runProgram(program, {"--mcu", mcu});
        EXPECT_EQ(result.exitStatus, 1) << result.output;
        EXPECT_NE(result.output.find(message + "; name one with --bootloader FILE.hex"),
                  std::string::npos)
            << result.output;
    }
}

// A program that loops over an invalid opcode (0x000A, then a jump back to it):
// simavr complains every time round; the board says it once, and how often.
TEST(BoardSimavrMessages, ARepeatedOneIsToldOnceWithItsCount) {
    QTemporaryDir dir;
    writeFile(dir.path() + "/loop.hex", ":047C00000A00FECFA9\r\n:00000001FF\r\n");
    RunningSim board({"--speed", "max", "--bootloader", dir.path() + "/loop.hex"}, "korvel-board",
                     dir.path() + "/board.log");
    Terminal terminal(board.device(), 19200);
    // Nothing comes; this only lets the chip loop for a while.
    terminal.readUntil("never", 300);
    EXPECT_EQ(board.stop(), 0);
    const std::string log = readFile(dir.path() + "/board.log");
    EXPECT_TRUE(containsInOrder(log, {"korvel-board: simavr: CORE: *** 7c00: Invalid Opcode *",
                                      "korvel-board: simavr: (the message before, *",
                                      "korvel-board: stopped by Terminated"}))
        << log;
    EXPECT_EQ(log.find("Invalid Opcode"), log.rfind("Invalid Opcode")) << log;
    EXPECT_EQ(log.find('\033'), std::string::npos) << "no colours";
}

// A port no one listens on now.
std::uint16_t freePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// The local addresses listening on `port`, from the kernel's table ("0100007F"
// is 127.0.0.1).
std::vector<std::string> listeners(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::vector<std::string> found;
    char portText[8];
    std::snprintf(portText, sizeof portText, ":%04X", port);
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.ends_with(portText)) found.push_back(local.substr(0, 8));
    }
    return found;
}

// A gdb packet with its checksum.
std::string gdbPacket(const std::string& body) {
    unsigned sum = 0;
    for (const char c : body)
        sum += static_cast<unsigned char>(c);
    char check[3];
    std::snprintf(check, sizeof check, "%02x", sum & 0xFF);
    return "$" + body + "#" + check;
}

// A connection to the board's debugger port.
class GdbConnection {
public:
    explicit GdbConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~GdbConnection() { ::close(fd_); }
    GdbConnection(const GdbConnection&) = delete;
    GdbConnection& operator=(const GdbConnection&) = delete;

    bool connected() const { return connected_; }
    // Sends `body` as a packet, for a command without a reply (continue).
    void tell(const std::string& body) {
        const std::string packet = gdbPacket(body);
        ::send(fd_, packet.data(), packet.size(), MSG_NOSIGNAL);
    }
    // Sends `body` as a packet and reads up to the end of the reply packet.
    std::string ask(const std::string& body) {
        tell(body);
        std::string reply;
        while (reply.find('#') == std::string::npos || reply.size() < reply.find('#') + 3) {
            char buffer[1024];
            const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
            if (count <= 0) break;
            reply.append(buffer, static_cast<std::size_t>(count));
        }
        return reply;
    }

private:
    int fd_;
    bool connected_ = false;
};

TEST(BoardDebugger, ListensOnLoopbackOnlyAndAnswersGdb) {
    const std::uint16_t port = freePort();
    ProbeBoard board("atmega328p", {"--gdb", QString::number(port)});
    board.waitUntilRunning();
    EXPECT_EQ(listeners(port), std::vector<std::string>{"0100007F"});
    {
        GdbConnection gdb(port);
        ASSERT_TRUE(gdb.connected());
        const std::string reply = gdb.ask("?");
        EXPECT_EQ(reply.rfind("+$T05", 0), 0u) << reply << ": stopped, with SIGTRAP";
        gdb.tell("c");
    }
    board.waitUntilRunning();

    // The port is taken now: a second board says so.
    const LoadResult second =
        runProgram(programPath("korvel-board"),
                   {"--bootloader", chipProbe("atmega328p"), "--gdb", QString::number(port)});
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_NE(second.output.find("cannot listen for a debugger on 127.0.0.1:" +
                                 std::to_string(port) + ": Address already in use"),
              std::string::npos)
        << second.output;
    EXPECT_EQ(board.stop(), 0);
}

// Packets that once crashed the board (simavr's stub reads and writes where
// they point): each is refused with an error, the next sound one answered,
// and the board ends as usual, its memory files written.
TEST(BoardDebugger, SurvivesPacketsOutsideTheChip) {
    const std::uint16_t port = freePort();
    ProbeBoard board("atmega328p", {"--gdb", QString::number(port)});
    board.waitUntilRunning();
    {
        GdbConnection gdb(port);
        ASSERT_TRUE(gdb.connected());
        const std::string harmful[] = {
            "m0,ffff",                            // beyond every memory
            "m800000,320",                        // 800 bytes: more than a reply holds
            "M8008f0,20:" + std::string(64, '5'), // past the end of SRAM
            "G" + std::string(990, '0'),          // more registers than there are
            "q" + std::string(1500, 'x'),         // longer than the stub's buffer
        };
        for (const std::string& body : harmful) {
            EXPECT_EQ(gdb.ask(body), "+$E01#a6") << body.substr(0, 20);
            EXPECT_EQ(gdb.ask("?").rfind("+$T05", 0), 0u) << "after " << body.substr(0, 20);
        }
        EXPECT_EQ(gdb.ask("m800100,2").rfind("+$", 0), 0u) << "SRAM still readable";
        gdb.tell("c");
    }
    board.waitUntilRunning();
    EXPECT_EQ(board.stop(), 0) << board.log();
    EXPECT_EQ(board.flash().size(), 32u * 1024);
}

} // namespace
