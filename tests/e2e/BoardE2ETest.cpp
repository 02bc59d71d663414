// korvel-load into korvel-board: our bootloader firmware on an emulated
// chip (the ATmega328P, and each other chip it is built for), over a
// pseudo-terminal. What lands in the chip's memory, what the bootloader
// answers, and that the application runs afterwards.
#include "ChipMemories.h"
#include "HexRecords.h"
#include "IntelHex.h"
#include "Programs.h"
#include "Terminal.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

// The ATmega328P's, where the board runs without --mcu.
constexpr std::size_t flashSize = 32 * 1024;
constexpr std::size_t eepromSize = 1024;
constexpr std::size_t bootStart = KORVEL_BOOT_START;
// The bootloader's marks, in the first two bytes of the last flash page
// (in its boot section): each 0xFF while clear, programmed while set.
enum Marks : std::uint8_t { noMarks = 0, flashMark = 1, eepromMark = 2 };
std::size_t markPage(const korvel::ChipMemories& chip) {
    return chip.flashSize - (chip.flashSize > 32 * 1024 ? 256 : 128);
}
const std::string greeting = "Hello from the Korvel example application";

QString firmware(const std::string& name) {
    return QStringLiteral(KORVEL_FIRMWARE_DIR "/") + QString::fromStdString(name);
}

// A file built for a chip: the ATmega328P's names have no chip in them.
QString firmware(const std::string& mcu, const std::string& name) {
    return firmware("korvel-" + (mcu == "atmega328p" ? "" : mcu + "-") + name);
}

// tests/fixtures/avr/high-app.c built for the chip.
QString highApp(const std::string& mcu) {
    return QStringLiteral(KORVEL_CHIP_PROBE_DIR "/high-app-") + QString::fromStdString(mcu) +
           ".hex";
}
const std::string highAppGreeting = "high table ok";

// The memory a file leaves in a fresh chip: 0xFF wherever it writes nothing.
Bytes laidOut(const QString& hexFile, std::size_t size) {
    const auto decoded = korvel::hex::decodeIntelHexFile(hexFile.toStdString());
    EXPECT_TRUE(decoded.ok()) << hexFile.toStdString();
    Bytes memory = decoded.image.toBinary();
    memory.resize(size, 0xFF);
    return memory;
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(std::min(to, bytes.size()))};
}

// One Intel HEX record with its line end; a checksum off by one when asked.
std::string record(unsigned address, const Bytes& data, bool badChecksum = false,
                   unsigned type = 0) {
    std::string text = korvel::testing::hexRecord(static_cast<std::uint8_t>(type),
                                                  static_cast<std::uint16_t>(address), data);
    if (badChecksum) {
        const auto good = std::stoul(text.substr(text.size() - 2), nullptr, 16);
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>((good + 1) & 0xFF));
        text.replace(text.size() - 2, 2, digits);
    }
    return text + "\r\n";
}

const std::string endRecord = korvel::testing::endOfFileRecord + "\r\n";

// A data record at a flash address beyond 64 KiB too: an extended linear
// address record first.
std::string farRecord(unsigned address, const Bytes& data) {
    return korvel::testing::extendedLinearAddressRecord(static_cast<std::uint16_t>(address >> 16)) +
           "\r\n" + record(address, data);
}

// `size` bytes from `address` on, 16 to a record, none of them 0xFF.
std::string dataRecords(unsigned address, std::size_t size, unsigned seed) {
    std::string text;
    for (std::size_t at = 0; at < size; at += 16) {
        Bytes data(16);
        for (auto& byte : data) {
            seed = seed * 1103515245u + 12345u;
            byte = static_cast<std::uint8_t>((seed >> 16) % 0xFF);
        }
        text += record(address + static_cast<unsigned>(at), data);
    }
    return text;
}

// A record with more on its line.
std::string followedBy(const std::string& record, const std::string& tail) {
    return record.substr(0, record.find('\r')) + tail + "\r\n";
}

// A HEX file's records without its end-of-file record.
std::string withoutEnd(const std::string& hex) {
    const auto end = hex.find(":00000001FF");
    return end == std::string::npos ? hex : hex.substr(0, end);
}

// `size` bytes of `value` from `address` on, 16 to a record.
std::string filledRecords(unsigned address, std::size_t size, std::uint8_t value) {
    std::string text;
    for (std::size_t at = 0; at < size; at += 16)
        text += record(address + static_cast<unsigned>(at), Bytes(16, value));
    return text;
}

void pressReset(const RunningSim& board) {
    ::kill(static_cast<pid_t>(board.processId()), SIGUSR1);
}

enum class Start {
    ResetOnOpen, // wait mode; the board resets when korvel-load opens it
    ResetButton, // wait mode; SIGUSR1 once korvel-load waits
    Jump,        // jump mode into the example application already in flash
};

struct Row {
    std::string name;
    Start start;
    QStringList loadArgs;           // {app} {eeprom} {package} {records} filled in
    std::vector<std::string> lines; // in order in korvel-load's output ("...*" = prefix)
    int loadStatus = 0;
    QString bootloader = firmware("korvel-boot-standard-19200.hex");
    QString app = firmware("korvel-example-app.hex");
    bool flashIsApp = false;   // after it, flash holds the application
    bool eepromIsFile = false; // after it, EEPROM holds ee.eep
    std::string records = {};  // a file of made-up records ({records})
    const char* package = "1.3\r\napp.hex\r\nee.eep\r\n";
    std::string flashRecords = {}; // after it, flash holds these records (and 0xFF elsewhere)
    std::uint8_t marks = noMarks;  // the marks left set
    std::string mcu = "atmega328p";
    // Jump: the application in flash at the start, the example application;
    // the application sent goes over it.
    QString running = firmware("korvel-example-app.hex");
    std::string appGreeting = greeting; // what the application sent says once it runs
    QStringList boardArgs = {};         // more of korvel-board's options
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class BoardDownload : public ::testing::TestWithParam<Row> {};

TEST_P(BoardDownload, LandsInTheChipAndTheApplicationRuns) {
    const Row& row = GetParam();
    // The host's table of the chip: the firmware is built for its boot
    // section, and the board's memories are its sizes.
    const korvel::ChipMemories* chip = korvel::chipNamed(row.mcu);
    ASSERT_NE(chip, nullptr) << row.mcu;
    const std::size_t flashSize = chip->flashSize;
    const std::size_t eepromSize = chip->eepromSize;
    const std::size_t bootStart = chip->bootSectionStart;
    const auto bootloaderImage = korvel::hex::decodeIntelHexFile(row.bootloader.toStdString());
    ASSERT_TRUE(bootloaderImage.ok()) << row.bootloader.toStdString();
    ASSERT_EQ(bootloaderImage.image.lowest(), bootStart) << row.bootloader.toStdString();
    ASSERT_LE(bootloaderImage.image.size(), flashSize) << row.bootloader.toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&dir](const char* name) { return dir.path() + "/" + name; };
    // Beside the package file, under the names the package gives.
    writeFile(path("app.hex"), readFile(row.app));
    writeFile(path("running.hex"), readFile(row.running));
    writeFile(path("ee.eep"), readFile(QStringLiteral(KORVEL_EXAMPLES_DIR "/ee.eep")));
    writeFile(path("pkg.hct"), row.package);
    writeFile(path("records.hex"), row.records + endRecord);

    QStringList boardArgs = {"--speed",      "max",
                             "--mcu",        QString::fromStdString(row.mcu),
                             "--bootloader", row.bootloader,
                             "--flash-out",  path("flash.bin"),
                             "--eeprom-out", path("eeprom.bin")};
    if (row.start == Start::ResetOnOpen) boardArgs << "--reset-on-open";
    if (row.start == Start::Jump) boardArgs << "--flash" << path("running.hex");
    boardArgs << row.boardArgs;
    RunningSim board(boardArgs, "korvel-board", path("board.log"));
    if (row.start == Start::Jump) {
        // Past the bootloader's second after power-on: the application runs.
        Terminal terminal(board.device(), 19200);
        ASSERT_NE(terminal.readUntil(greeting).find(greeting), std::string::npos);
    }

    QStringList loadArgs = {"--port", board.device()};
    if (!row.loadArgs.contains("--on-line-error")) loadArgs << "--on-line-error" << "stop";
    if (row.start != Start::Jump) loadArgs << "--wait";
    for (QString arg : row.loadArgs)
        loadArgs << arg.replace("{app}", path("app.hex"))
                        .replace("{eeprom}", path("ee.eep"))
                        .replace("{package}", path("pkg.hct"))
                        .replace("{records}", path("records.hex"));
    QProcess load;
    load.setProcessEnvironment(loaderEnvironment());
    load.start(programPath("korvel-load"), loadArgs);
    ASSERT_TRUE(load.waitForStarted(patienceMs));
    load.closeWriteChannel();
    std::string output;
    if (row.start == Start::ResetButton) {
        ASSERT_TRUE(waitForOutput(load, output, "Waiting for Bootloader Active Character"))
            << output;
        pressReset(board);
    }
    ASSERT_TRUE(load.waitForFinished(patienceMs)) << output;
    output += load.readAllStandardError().toStdString();
    EXPECT_EQ(load.exitCode(), row.loadStatus) << output;
    EXPECT_TRUE(containsInOrder(output, row.lines)) << output;
    if (row.loadStatus != 0) {
        EXPECT_EQ(output.find("successfully"), std::string::npos) << output;
    }

    // Without an application the bootloader waits for the host for ever.
    if (row.loadStatus == 0 && row.flashIsApp) {
        // It started the application itself after the download (a watchdog
        // reset without the jump flag), and does again about a second after
        // the reset that opening the device makes in ResetOnOpen.
        Terminal terminal(board.device(), 19200);
        const std::string received = terminal.readUntil(row.appGreeting);
        EXPECT_NE(received.find(row.appGreeting), std::string::npos) << received;
    }
    const int boardStatus = board.stop();
    const std::string boardLog = readFile(path("board.log"));
    EXPECT_EQ(boardStatus, 0) << "characters lost? " << boardLog;

    const Bytes flash = readImage(path("flash.bin"));
    const Bytes eeprom = readImage(path("eeprom.bin"));
    ASSERT_EQ(flash.size(), flashSize);
    ASSERT_EQ(eeprom.size(), eepromSize);
    Bytes bootloader = laidOut(row.bootloader, flashSize);
    if (row.marks & flashMark) bootloader[markPage(*chip)] = 0x00;
    if (row.marks & eepromMark) bootloader[markPage(*chip) + 1] = 0x00;
    EXPECT_EQ(slice(flash, bootStart, flashSize), slice(bootloader, bootStart, flashSize))
        << "the boot section is not the bootloader with its marks";
    // In jump mode the application sent goes over the one that ran: bytes it
    // does not name keep their contents.
    const std::string before = row.start == Start::Jump ? withoutEnd(readFile(row.running)) : "";
    writeFile(path("expected.hex"),
              before + (row.flashIsApp ? readFile(path("app.hex")) : row.flashRecords + endRecord));
    const Bytes expectedApp = laidOut(path("expected.hex"), flashSize);
    // A record the bootloader refused may leave earlier ones of its page unwritten.
    if (row.records.empty() || row.flashIsApp || !row.flashRecords.empty()) {
        EXPECT_EQ(slice(flash, 0, bootStart), slice(expectedApp, 0, bootStart));
    }
    Bytes expectedEeprom =
        row.eepromIsFile ? laidOut(path("ee.eep"), eepromSize) : Bytes(eepromSize, 0xFF);
    EXPECT_EQ(eeprom, expectedEeprom);
}

const Row rows[] = {
    {.name = "FlashInWaitModeResetWhenOpened",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--flash", "{app}"},
     .lines = {"BootLoader Version: 1.3", "Flash File successfully downloaded."},
     .flashIsApp = true},
    {.name = "EepromInWaitMode",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--eeprom", "{eeprom}"},
     .lines = {"Sending EEPROM File - lines remaining*", "EEPROM File successfully downloaded."},
     .eepromIsFile = true},
    {.name = "EepromThenFlash",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--eeprom", "{eeprom}", "--flash", "{app}"},
     .lines = {"Sending EEPROM File - lines remaining*", "Sending FLASH File - lines remaining*",
               "Flash & EEPROM Files successfully downloaded."},
     .flashIsApp = true,
     .eepromIsFile = true},
    {.name = "FlashInWaitModeWithTheResetButton",
     .start = Start::ResetButton,
     .loadArgs = {"--flash", "{app}"},
     .lines = {"Waiting for Bootloader Active Character...Reset target...",
               "Flash File successfully downloaded."},
     .flashIsApp = true},
    {.name = "JumpModeIntoTheRunningApplication",
     .start = Start::Jump,
     .loadArgs = {"--eeprom", "{eeprom}", "--flash", "{app}"},
     .lines = {"Main code responded.  Switching to bootloader.",
               "Flash & EEPROM Files successfully downloaded."},
     .flashIsApp = true,
     .eepromIsFile = true},
    {.name = "PackageKindWithItsPackage",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--package", "{package}"},
     .lines = {"Product Version: 1.3", "Flash & EEPROM Files successfully downloaded."},
     .bootloader = firmware("korvel-boot-package-19200.hex"),
     .app = firmware("korvel-example-app-package.hex"),
     .flashIsApp = true,
     .eepromIsFile = true},
    {.name = "PackageKindWithAnotherPackage",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--package", "{package}"},
     .lines = {"This Package does not fit !"},
     .loadStatus = 4,
     .bootloader = firmware("korvel-boot-package-19200.hex"),
     .app = firmware("korvel-example-app-package.hex"),
     .package = "2.0\r\napp.hex\r\nee.eep\r\n"},
    // The bootloader's own check, behind korvel-load's.
    {.name = "RecordWithABadChecksum",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--flash", "{records}", "--no-hex-check"},
     .lines = {"Checksum error at line 2. Continue with download?*"},
     .loadStatus = 5,
     .records = record(0x0000, Bytes(16, 0x11)) + record(0x0010, Bytes(16, 0x22), true)},
    // Each file gets its own verdict: the flash file after a refused EEPROM
    // record is written and says so; the application it completes does not
    // count as complete without its EEPROM contents.
    {.name = "EepromRecordBeyondTheEepromThenFlash",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--eeprom", "{records}", "--flash", "{app}", "--on-line-error", "continue"},
     .lines = {"Error writing to flash at line 1. Continue with download?*",
               "Error encountered while downloading the EEPROM file."},
     .loadStatus = 5,
     .flashIsApp = true,
     .records = record(0x0400, Bytes(16, 0x44)),
     .marks = flashMark},
    // Sound, but no type the bootloader knows: refused once, not taken for a
    // checksum error and sent three times.
    {.name = "RecordOfAnUnknownType",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--flash", "{records}", "--no-hex-check"},
     .lines = {"Error writing to flash at line 2. Continue with download?*"},
     .loadStatus = 5,
     .records = record(0x0000, Bytes(16, 0x11)) + record(0x0010, Bytes(4, 0x22), false, 6)},
    // '*' and "*!" behind a record's checksum are stray characters, not a
    // switch to EEPROM.
    {.name = "StrayEepromSelectInAFlashFile",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--flash", "{records}", "--no-hex-check"},
     .lines = {"Flash File successfully downloaded."},
     .records = followedBy(record(0x0000, Bytes(16, 0x11)), "*") +
                followedBy(record(0x0010, Bytes(16, 0x22)), "*!") + record(0x0100, Bytes(16, 0x33)),
     .flashRecords = record(0x0000, Bytes(16, 0x11)) + record(0x0010, Bytes(16, 0x22)) +
                     record(0x0100, Bytes(16, 0x33))},
    // The line garbles what is sent at another rate than the chip's, both
    // ways: the application never hears its jump command.
    {.name = "JumpAt1200ToThe19200ApplicationFindsNoOne",
     .start = Start::Jump,
     .loadArgs = {"--baud", "1200", "--flash", "{app}"},
     .lines = {"No response from target bootloader."},
     .loadStatus = 4},
    {.name = "JumpAt115200ToThe19200ApplicationFindsNoOne",
     .start = Start::Jump,
     .loadArgs = {"--baud", "115200", "--flash", "{app}"},
     .lines = {"No response from target bootloader."},
     .loadStatus = 4},
    // Through a USB-serial adapter: every character waits for a 1 ms frame.
    {.name = "JumpModeThroughUsbFrames",
     .start = Start::Jump,
     .loadArgs = {"--eeprom", "{eeprom}", "--flash", "{app}"},
     .lines = {"Main code responded.  Switching to bootloader.",
               "Flash & EEPROM Files successfully downloaded."},
     .flashIsApp = true,
     .eepromIsFile = true,
     .boardArgs = {"--usb-frames"}},
    {.name = "RecordIntoTheBootSection",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--flash", "{records}"},
     .lines = {"Error writing to flash at line 1. Continue with download?*"},
     .loadStatus = 5,
     .records = record(bootStart, Bytes(16, 0x33))},
    {.name = "RecordAbove32KiB",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--flash", "{records}"},
     .lines = {"Error writing to flash at line 1. Continue with download?*"},
     .loadStatus = 5,
     .records = record(0x8000, Bytes(16, 0x44))},
    // Merged records out of address order: each run merged on its own, in
    // the order of the file.
    {.name = "MergedRecordsOutOfOrderAt1000000",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--baud", "1000000", "--merge-records", "--flash", "{records}"},
     .lines = {"Flash File successfully downloaded."},
     .bootloader = firmware("korvel-boot-standard-1000000.hex"),
     .records =
         dataRecords(0x0400, 512, 11) + dataRecords(0x0000, 256, 12) + dataRecords(0x0680, 64, 13),
     .flashRecords =
         dataRecords(0x0400, 512, 11) + dataRecords(0x0000, 256, 12) + dataRecords(0x0680, 64, 13)},
    // Characters cross host and chip only at 1 ms frames, as through a
    // USB-serial adapter.
    {.name = "MergedRecordsThroughUsbFrames",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--baud", "115200", "--merge-records", "--eeprom", "{eeprom}", "--flash",
                  "{app}"},
     .lines = {"Flash & EEPROM Files successfully downloaded."},
     .bootloader = firmware("korvel-boot-standard-115200.hex"),
     .flashIsApp = true,
     .eepromIsFile = true,
     .boardArgs = {"--usb-frames"}},
};

INSTANTIATE_TEST_SUITE_P(Board, BoardDownload, ::testing::ValuesIn(rows),
                         [](const auto& info) { return info.param.name; });

// Each chip the bootloader is built for: its images at both rates, an
// application whose code and data lie high in flash (in the no-read-while-
// write section, whose pages halt the CPU while they are written, and above
// 64 KiB on the larger chips), the edge of its boot section.
std::vector<Row> chipRows() {
    std::vector<Row> rows;
    for (const std::string mcu :
         {"atmega168", "atmega328p", "atmega644p", "atmega1284p", "atmega2560"}) {
        const unsigned bootStart = korvel::chipNamed(mcu)->bootSectionStart;
        rows.push_back(
            {.name = mcu + "_EepromThenHighApplicationInWaitModeAt115200",
             .start = Start::ResetOnOpen,
             .loadArgs = {"--baud", "115200", "--eeprom", "{eeprom}", "--flash", "{app}"},
             .lines = {"Flash & EEPROM Files successfully downloaded."},
             .bootloader = firmware(mcu, "boot-standard-115200.hex"),
             .app = highApp(mcu),
             .flashIsApp = true,
             .eepromIsFile = true,
             .mcu = mcu,
             .appGreeting = highAppGreeting});
        // Merged records (page-aligned, up to 128 bytes) at both fast rates,
        // on a chip of 32 KiB and one beyond 64 KiB.
        if (mcu == "atmega328p" || mcu == "atmega2560")
            for (const std::string baud : {"115200", "1000000"})
                rows.push_back(
                    {.name = mcu + "_MergedRecordsAt" + baud,
                     .start = Start::ResetOnOpen,
                     .loadArgs = {"--baud", QString::fromStdString(baud), "--merge-records",
                                  "--eeprom", "{eeprom}", "--flash", "{app}"},
                     .lines = {"Flash & EEPROM Files successfully downloaded."},
                     .bootloader = firmware(mcu, "boot-standard-" + baud + ".hex"),
                     .app = highApp(mcu),
                     .flashIsApp = true,
                     .eepromIsFile = true,
                     .mcu = mcu,
                     .appGreeting = highAppGreeting});
        rows.push_back({.name = mcu + "_HighApplicationInJumpMode",
                        .start = Start::Jump,
                        .loadArgs = {"--flash", "{app}"},
                        .lines = {"Main code responded.  Switching to bootloader.",
                                  "Flash File successfully downloaded."},
                        .bootloader = firmware(mcu, "boot-standard-19200.hex"),
                        .app = highApp(mcu),
                        .flashIsApp = true,
                        .mcu = mcu,
                        .running = firmware(mcu, "example-app.hex"),
                        .appGreeting = highAppGreeting});
        // The last bytes below the boot section go in; its first are refused.
        const std::string last = farRecord(bootStart - 16, Bytes(16, 0x11));
        rows.push_back({.name = mcu + "_RecordsAtTheEdgeOfTheBootSection",
                        .start = Start::ResetOnOpen,
                        .loadArgs = {"--baud", "115200", "--flash", "{records}", "--on-line-error",
                                     "continue"},
                        .lines = {"Error writing to flash at line 4. Continue with download?*",
                                  "Error encountered while downloading file."},
                        .loadStatus = 5,
                        .bootloader = firmware(mcu, "boot-standard-115200.hex"),
                        .records = last + farRecord(bootStart, Bytes(16, 0x22)),
                        .flashRecords = last,
                        .marks = flashMark, // a failed download leaves its mark
                        .mcu = mcu});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Chips, BoardDownload, ::testing::ValuesIn(chipRows()),
                         [](const auto& info) { return info.param.name; });

// What the bootloader promises whatever the host and the application do, on
// the board with the standard image at 19200 baud.
class BoardFailSafe : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir_.path() + "/" + name; }

    // Runs korvel-load against the board to its end; its exit status and output.
    LoadResult load(const RunningSim& board, QStringList args) {
        return runLoad(QStringList{"--port", board.device(), "--on-line-error", "stop"} + args);
    }

    QStringList boardArgs(QStringList more) const {
        return QStringList{"--speed",     "max",          "--reset-on-open",
                           "--flash-out", path("flash.bin"), "--eeprom-out",
                           path("eeprom.bin")} +
               more;
    }

    // Opens the board (which resets it) and sends an empty EEPROM file: once
    // it is answered, the bootloader restarts the chip, which runs a complete
    // application at once or announces the bootloader again.
    static void sendAnEmptyEepromFile(Terminal& terminal) {
        terminal.readUntil("^");
        terminal.send("@&$");
        EXPECT_NE(terminal.readUntil("V1.3!").find("V1.3!"), std::string::npos);
        terminal.send("*" + endRecord);
        EXPECT_NE(terminal.readUntil("@#").find("@#"), std::string::npos);
    }

    // Sends `file` with korvel-load until its line with a bad checksum is
    // refused, then resets the board while korvel-load asks whether to go
    // on: the download is cut after the pages before that line went in.
    void cutADownload(const RunningSim& board, const QString& option, const QString& file) {
        QProcess interrupted;
        interrupted.setProcessEnvironment(loaderEnvironment());
        interrupted.start(programPath("korvel-load"),
                          {"--port", board.device(), "--wait", option, file, "--no-hex-check",
                           "--on-line-error", "ask"});
        ASSERT_TRUE(interrupted.waitForStarted(patienceMs));
        std::string output;
        ASSERT_TRUE(waitForOutput(interrupted, output, "Checksum error at line")) << output;
        pressReset(board);
        interrupted.write("y\n"); // the rest goes to a bootloader that has not been asked
        interrupted.closeWriteChannel();
        ASSERT_TRUE(interrupted.waitForFinished(patienceMs)) << output;
        output += interrupted.readAllStandardError().toStdString();
        EXPECT_NE(interrupted.exitCode(), 0) << output;
        EXPECT_EQ(output.find("successfully"), std::string::npos) << output;
    }

    // Whether the application starts after a reset (opening the board makes
    // one): its greeting comes, or none does and the bootloader then answers
    // a ready request.
    static bool applicationStarts(const RunningSim& board) {
        Terminal terminal(board.device(), 19200);
        terminal.readUntil("^");
        terminal.send(pastTheApplicationsStart(19200) + "@&$");
        const std::string seen = terminal.readUntilAny({greeting, "V1.3!"});
        EXPECT_TRUE(seen.ends_with("V1.3!") || seen.ends_with(greeting)) << seen;
        return seen.ends_with(greeting);
    }

private:
    QTemporaryDir dir_;
};

// A reset while the host waits, after pages of a new application went in: the
// download never ends as a success, the half-written application never runs,
// and the next download puts it right.
TEST_F(BoardFailSafe, AResetInTheMiddleOfADownloadLeavesNoHalfWrittenApplicationRunning) {
    const std::string oldApp = readFile(firmware("korvel-example-app.hex"));
    // The old application's own records first (no page of them changes),
    // then 1 KiB that does; the line after it waits for an answer.
    const std::string newApp = withoutEnd(oldApp) + dataRecords(0x2000, 1024, 7);
    const std::string rest = dataRecords(0x2400, 1024, 8) + endRecord;
    writeFile(path("old.hex"), oldApp);
    writeFile(path("stopped.hex"), newApp + record(0x2400, Bytes(16, 0x11), true) + rest);
    writeFile(path("new.hex"), newApp + rest);
    writeFile(path("no-data.hex"), endRecord);
    RunningSim board(boardArgs({"--flash", path("old.hex")}), "korvel-board", path("board.log"));

    cutADownload(board, "--flash", path("stopped.hex"));
    EXPECT_FALSE(applicationStarts(board)) << "the half-written application ran";

    // A flash file with no data (an empty .eep given as the application)
    // completes nothing: it fails, and the chip goes on waiting.
    const LoadResult empty =
        load(board, {"--wait", "--flash", path("no-data.hex"), "--no-hex-check"});
    EXPECT_EQ(empty.exitStatus, 5) << empty.output;
    EXPECT_TRUE(containsInOrder(empty.output, {"Error encountered while downloading file."}))
        << empty.output;
    EXPECT_FALSE(applicationStarts(board)) << "the half-written application ran";

    const LoadResult again = load(board, {"--wait", "--flash", path("new.hex")});
    EXPECT_EQ(again.exitStatus, 0) << again.output;
    EXPECT_TRUE(applicationStarts(board));
    EXPECT_EQ(board.stop(), 0) << readFile(path("board.log"));
    const Bytes flash = readImage(path("flash.bin"));
    ASSERT_EQ(flash.size(), flashSize);
    EXPECT_EQ(slice(flash, 0, bootStart), slice(laidOut(path("new.hex"), flashSize), 0, bootStart));
    EXPECT_EQ(readImage(path("eeprom.bin")), Bytes(eepromSize, 0xFF));
}

// After a reset, records count only once a ready request has been answered:
// the rest of a download the reset cut short is not for this session.
TEST_F(BoardFailSafe, TakesNoRecordBeforeAReadyRequest) {
    RunningSim board(boardArgs({}), "korvel-board", path("board.log"));
    {
        Terminal terminal(board.device(), 19200);
        EXPECT_EQ(terminal.readUntil("^"), "^");
        terminal.send(record(0x0000, Bytes(16, 0x11)) + "*" + record(0x0010, Bytes(16, 0x22)) +
                      endRecord + "@&$");
        EXPECT_EQ(terminal.readUntil("V1.3!"), "V1.3!") << "no verdict before the reply";
        terminal.send(endRecord);
        EXPECT_EQ(terminal.readUntil("@#"), "@#");
    }
    EXPECT_EQ(board.stop(), 0) << readFile(path("board.log"));
    const Bytes flash = readImage(path("flash.bin"));
    ASSERT_EQ(flash.size(), flashSize);
    EXPECT_EQ(slice(flash, 0, bootStart), Bytes(bootStart, 0xFF));
    EXPECT_EQ(readImage(path("eeprom.bin")), Bytes(eepromSize, 0xFF));
}

// An application that jumps into the bootloader with its interrupts on, its
// timer interrupt writing over RAM and Timer 1's overflow flag set
// (tests/fixtures/avr/jumping-app.c): the bootloader starts from the chip's
// reset state and writes the right bytes.
TEST_F(BoardFailSafe, AJumpWithInterruptsOnWritesTheRightBytes) {
    const QString jumper = QStringLiteral(KORVEL_JUMPING_APP_HEX);
    writeFile(path("app.hex"), readFile(firmware("korvel-example-app.hex")));
    RunningSim board({"--speed", "max", "--flash", jumper, "--flash-out", path("flash.bin"),
                      "--eeprom-out", path("eeprom.bin")},
                     "korvel-board", path("board.log"));
    {
        // Past the bootloader's second after power-on: the application runs.
        Terminal terminal(board.device(), 19200);
        ASSERT_NE(terminal.readUntil("jumper").find("jumper"), std::string::npos);
    }
    const LoadResult result = load(board, {"--flash", path("app.hex")});
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_TRUE(containsInOrder(result.output, {"Main code responded.  Switching to bootloader.",
                                                "Flash File successfully downloaded."}))
        << result.output;
    {
        Terminal terminal(board.device(), 19200);
        pressReset(board);
        EXPECT_NE(terminal.readUntil(greeting).find(greeting), std::string::npos);
    }
    EXPECT_EQ(board.stop(), 0) << readFile(path("board.log"));

    // The example application over the jumping one: bytes it does not name
    // keep their contents.
    writeFile(path("expected.hex"), withoutEnd(readFile(jumper)) + readFile(path("app.hex")));
    const Bytes flash = readImage(path("flash.bin"));
    ASSERT_EQ(flash.size(), flashSize);
    EXPECT_EQ(slice(flash, 0, bootStart),
              slice(laidOut(path("expected.hex"), flashSize), 0, bootStart));
    EXPECT_EQ(readImage(path("eeprom.bin")), Bytes(eepromSize, 0xFF));
}

// An EEPROM download cut partway: the application never runs on an EEPROM
// half old, half new, whatever goes in before an EEPROM file goes in whole.
TEST_F(BoardFailSafe, AnEepromDownloadCutPartwayKeepsTheApplicationWaitingForItsEeprom) {
    writeFile(path("app.hex"), readFile(firmware("korvel-example-app.hex")));
    writeFile(path("old.eep"), filledRecords(0, eepromSize, 0x11) + endRecord);
    const std::string first = dataRecords(0, 512, 3);
    const std::string rest = dataRecords(512, eepromSize - 512, 4) + endRecord;
    writeFile(path("stopped.eep"), first + record(512, Bytes(16, 0x22), true) + rest);
    writeFile(path("new.eep"), first + rest);
    RunningSim board(boardArgs({"--flash", path("app.hex"), "--eeprom", path("old.eep")}),
                     "korvel-board", path("board.log"));

    cutADownload(board, "--eeprom", path("stopped.eep"));
    EXPECT_FALSE(applicationStarts(board)) << "the application ran on a half-written EEPROM";
    // Its flash written whole is not its EEPROM written whole: the end of the
    // flash file says the application is still incomplete.
    const LoadResult flash = load(board, {"--wait", "--flash", path("app.hex")});
    EXPECT_EQ(flash.exitStatus, 5) << flash.output;
    EXPECT_TRUE(containsInOrder(flash.output, {"Error encountered while downloading file."}))
        << flash.output;
    EXPECT_FALSE(applicationStarts(board)) << "the application ran on a half-written EEPROM";

    const LoadResult eeprom = load(board, {"--wait", "--eeprom", path("new.eep")});
    EXPECT_EQ(eeprom.exitStatus, 0) << eeprom.output;
    EXPECT_TRUE(applicationStarts(board));
    EXPECT_EQ(board.stop(), 0) << readFile(path("board.log"));
    EXPECT_EQ(readImage(path("eeprom.bin")), laidOut(path("new.eep"), eepromSize));
}

// Every EEPROM byte is the application's: whatever it holds, the application
// starts after a reset and a power cut, and a flash download leaves all of
// it as it was.
TEST_F(BoardFailSafe, NothingInTheApplicationsEepromKeepsItFromStarting) {
    writeFile(path("app.hex"), readFile(firmware("korvel-example-app.hex")));
    writeFile(path("app-2.hex"), readFile(firmware("korvel-example-app-2.hex")));
    const std::string greeting2 = "Hello again from the Korvel example application";
    for (const std::uint8_t value : {0x5A, 0x00, 0xFF}) {
        SCOPED_TRACE(value);
        writeFile(path("filled.eep"), filledRecords(0, eepromSize, value) + endRecord);
        RunningSim board(boardArgs({"--flash", path("app.hex"), "--eeprom", path("filled.eep")}),
                         "korvel-board", path("board.log"));
        {
            Terminal terminal(board.device(), 19200); // a reset: the application after 1 s
            EXPECT_NE(terminal.readUntil(greeting).find(greeting), std::string::npos);
            ::kill(static_cast<pid_t>(board.processId()), SIGUSR2); // a power cut
            EXPECT_NE(terminal.readUntil(greeting).find(greeting), std::string::npos);
        }
        const LoadResult result = load(board, {"--wait", "--flash", path("app-2.hex")});
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        {
            Terminal terminal(board.device(), 19200);
            EXPECT_NE(terminal.readUntil(greeting2).find(greeting2), std::string::npos);
        }
        EXPECT_EQ(board.stop(), 0) << readFile(path("board.log"));
        EXPECT_EQ(readImage(path("eeprom.bin")), Bytes(eepromSize, value));
    }
}

// An EEPROM file may fill the whole EEPROM, its last byte too.
TEST_F(BoardFailSafe, AWholeEepromGoesInByteForByte) {
    for (const std::string mcu : {"atmega328p", "atmega2560"}) {
        SCOPED_TRACE(mcu);
        const std::size_t size = korvel::chipNamed(mcu)->eepromSize;
        writeFile(path("whole.eep"), dataRecords(0, size, 5) + endRecord);
        RunningSim board(boardArgs({"--mcu", QString::fromStdString(mcu), "--bootloader",
                                    firmware(mcu, "boot-standard-115200.hex")}),
                         "korvel-board", path("board.log"));
        const LoadResult result =
            load(board, {"--wait", "--baud", "115200", "--eeprom", path("whole.eep")});
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        EXPECT_EQ(board.stop(), 0) << readFile(path("board.log"));
        EXPECT_EQ(readImage(path("eeprom.bin")), laidOut(path("whole.eep"), size));
    }
}

} // namespace
