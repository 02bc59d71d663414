// korvel-load into korvel-board: our bootloader firmware on an emulated
// ATmega328P, over a pseudo-terminal. What lands in the chip's memory, what
// the bootloader answers, and that the application runs afterwards.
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

constexpr std::size_t flashSize = 32 * 1024;
constexpr std::size_t eepromSize = 1024;
constexpr std::size_t bootStart = 0x7C00;
const std::string greeting = "Hello from the Korvel example application";

QString firmware(const char* name) {
    return QStringLiteral(KORVEL_FIRMWARE_DIR "/") + QString::fromUtf8(name);
}

// The memory a file leaves in a fresh chip: 0xFF wherever it writes nothing.
Bytes laidOut(const QString& hexFile, std::size_t size) {
    const auto decoded = korvel::sim::decodeIntelHexFile(hexFile.toStdString());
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
std::string record(unsigned address, const Bytes& data, bool badChecksum = false) {
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF);
    std::string text(16, '\0');
    text.resize(static_cast<std::size_t>(std::snprintf(text.data(), text.size(), ":%02X%04X00",
                                                       static_cast<unsigned>(data.size()),
                                                       address & 0xFFFF)));
    for (const auto byte : data) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        text += hex;
        sum += byte;
    }
    char check[3];
    std::snprintf(check, sizeof check, "%02X",
                  (0x100 - (sum & 0xFF) + (badChecksum ? 1 : 0)) & 0xFF);
    return text + check + "\r\n";
}

const std::string endRecord = ":00000001FF\r\n";

void pressReset(const RunningSim& board) {
    ::kill(static_cast<pid_t>(board.processId()), SIGUSR1);
}

enum class Start {
    ResetOnOpen, // wait mode; the board resets when korvel-load opens it
    ResetButton, // wait mode; SIGUSR1 once korvel-load waits
    Jump,        // jump mode into the example application already in flash
};

struct Row {
    const char* name;
    Start start;
    QStringList loadArgs;           // {app} {eeprom} {package} {records} filled in
    std::vector<std::string> lines; // in order in korvel-load's output ("...*" = prefix)
    int loadStatus = 0;
    const char* bootloader = "korvel-boot-standard-19200.hex";
    const char* app = "korvel-example-app.hex";
    bool flashIsApp = false;   // after it, flash holds the application
    bool eepromIsFile = false; // after it, EEPROM holds ee.eep
    std::string records = {};  // a file of made-up records ({records})
    const char* package = "1.0\r\napp.hex\r\nee.eep\r\n";
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class BoardDownload : public ::testing::TestWithParam<Row> {};

TEST_P(BoardDownload, LandsInTheChipAndTheApplicationRuns) {
    const Row& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto path = [&dir](const char* name) { return dir.path() + "/" + name; };
    // Beside the package file, under the names the package gives.
    writeFile(path("app.hex"), readFile(firmware(row.app)));
    writeFile(path("ee.eep"), readFile(QStringLiteral(KORVEL_EXAMPLES_DIR "/ee.eep")));
    writeFile(path("pkg.hct"), row.package);
    writeFile(path("records.hex"), row.records + endRecord);

    QStringList boardArgs = {"--speed",      "max",
                             "--bootloader", firmware(row.bootloader),
                             "--flash-out",  path("flash.bin"),
                             "--eeprom-out", path("eeprom.bin")};
    if (row.start == Start::ResetOnOpen) boardArgs << "--reset-on-open";
    if (row.start == Start::Jump) boardArgs << "--flash" << path("app.hex");
    RunningSim board(boardArgs, "korvel-board", path("board.log"));
    if (row.start == Start::Jump) {
        // Past the bootloader's second after power-on: the application runs.
        Terminal terminal(board.device());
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

    // Without an application the bootloader waits for the host for ever.
    if (row.loadStatus == 0 && row.flashIsApp) {
        // It starts about a second after a reset.
        Terminal terminal(board.device());
        pressReset(board);
        const std::string received = terminal.readUntil(greeting);
        EXPECT_NE(received.find(greeting), std::string::npos) << received;
    }
    const int boardStatus = board.stop();
    const std::string boardLog = readFile(path("board.log"));
    EXPECT_EQ(boardStatus, 0) << "characters lost? " << boardLog;

    const Bytes flash = readImage(path("flash.bin"));
    const Bytes eeprom = readImage(path("eeprom.bin"));
    ASSERT_EQ(flash.size(), flashSize);
    ASSERT_EQ(eeprom.size(), eepromSize);
    const Bytes bootloader = laidOut(firmware(row.bootloader), flashSize);
    EXPECT_EQ(slice(flash, bootStart, flashSize), slice(bootloader, bootStart, flashSize))
        << "the boot section changed";
    const Bytes expectedApp = row.flashIsApp || row.start == Start::Jump
                                  ? laidOut(path("app.hex"), flashSize)
                                  : Bytes(flashSize, 0xFF);
    // A record the bootloader refused may leave earlier ones of its page unwritten.
    if (row.records.empty() || row.flashIsApp) {
        EXPECT_EQ(slice(flash, 0, bootStart), slice(expectedApp, 0, bootStart));
    }
    const Bytes expectedEeprom =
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
     .lines = {"Product Version: 1", "Flash & EEPROM Files successfully downloaded."},
     .bootloader = "korvel-boot-package-19200.hex",
     .app = "korvel-example-app-package.hex",
     .flashIsApp = true,
     .eepromIsFile = true},
    {.name = "PackageKindWithAnotherPackage",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--package", "{package}"},
     .lines = {"This Package does not fit !"},
     .loadStatus = 4,
     .bootloader = "korvel-boot-package-19200.hex",
     .app = "korvel-example-app-package.hex",
     .package = "2.0\r\napp.hex\r\nee.eep\r\n"},
    // The bootloader's own check, behind korvel-load's.
    {.name = "RecordWithABadChecksum",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--flash", "{records}", "--no-hex-check"},
     .lines = {"Checksum error at line 2. Continue with download?*"},
     .loadStatus = 5,
     .records = record(0x0000, Bytes(16, 0x11)) + record(0x0010, Bytes(16, 0x22), true)},
    // Each file gets its own verdict: the flash file after a refused EEPROM
    // record is written and says so.
    {.name = "EepromRecordBeyondTheEepromThenFlash",
     .start = Start::ResetOnOpen,
     .loadArgs = {"--eeprom", "{records}", "--flash", "{app}", "--on-line-error", "continue"},
     .lines = {"Error writing to flash at line 1. Continue with download?*",
               "Error encountered while downloading the EEPROM file."},
     .loadStatus = 5,
     .flashIsApp = true,
     .records = record(0x0400, Bytes(16, 0x44))},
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
};

INSTANTIATE_TEST_SUITE_P(Board, BoardDownload, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
