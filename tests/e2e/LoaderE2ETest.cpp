// korvel-load against korvel-sim over a pseudo-terminal: exit status, printed
// texts, the bytes the target received and the memory it ended with.
#include "HexFixture.h"
#include "Programs.h"
#include "PtyPair.h"
#include "TestFiles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <signal.h>
#include <unistd.h>

namespace {

// Everything one test writes and compares against. The temporary folder is removed when the object
// goes out of scope, so each test starts empty. Seeds 1 and 2 make the flash and EEPROM data
// differ.
struct Files {
    QTemporaryDir dir;
    // 300 bytes at 16 to a record give 18 full records and one of 12 bytes.
    HexFixture flash = HexFixture::make(300, 1); // 19 data records and the end record
    // 40 bytes split into records of 16, 16 and 8 bytes.
    HexFixture eeprom = HexFixture::make(40, 2); // 3 data records and the end record

    // Only builds a name inside the folder; the file need not exist, which gone.hex in the check
    // test relies on.
    QString path(const char* name) const { return dir.path() + "/" + name; }
    // The parent folder and the temporary folder's own name let a port be named relative to the
    // parent, as PortGivenAsFolderAndName does with {dirname}/link from {parent}.
    QString parent() const { return QFileInfo(dir.path()).path(); }
    QString dirName() const { return QFileInfo(dir.path()).fileName(); }
};

using WireFn = std::function<std::string(const Files&)>;
using ImageFn = std::function<Bytes(const Files&)>;

// One download scenario: how the simulator and the loader are started, and what status, printed
// lines, received bytes and final memories must follow. Defaults describe a run that expects
// neither memory to be written.
struct Row {
    const char* name;
    QStringList simArgs = {};
    QStringList loadArgs = {};           // {port} {flash} {eeprom} {package} {dir} are filled in
    std::vector<std::string> lines = {}; // whole lines of the output, in order ("...*" = prefix)
    int exitStatus = 0;
    // Has no default body, and calling an empty std::function throws std::bad_function_call, so
    // each row sets it.
    WireFn wire = {}; // everything the target received
    // Rows that leave a memory untouched keep this default: the test then compares that memory
    // file against an empty byte vector.
    ImageFn flashImage = [](const Files&) { return Bytes{}; };
    ImageFn eepromImage = [](const Files&) { return Bytes{}; };
    std::string input = {};       // standard input of korvel-load
    // Used only to join the fixture's records when the files are written. Odd separators such as
    // blanks or lone line feeds therefore test how the loader reads lines, while the wire
    // expectation stays the plain records.
    const char* lineEnd = "\r\n"; // of the data files
    const char* fileEnd = "";     // after the data files' last line
    // A version followed by the flash and EEPROM file names, app.hex and ee.eep, which are the
    // files the test writes beside pkg.hct. PackageOfTwoLines and PackageThatNamesNoFile replace
    // it.
    const char* package = "1.3\r\napp.hex\r\nee.eep\r\n";
    const char* workingDirectory = "";  // of korvel-load; {dir} and {parent} are filled in
    bool standardStreamsClosed = false; // korvel-load starts with descriptors 0-2 closed
    bool simVanishes = false;           // the sim's device goes away, and the sim with it
};

// Replaces every occurrence of each listed placeholder with its value; an unlisted brace text
// stays as written. An empty port, as used for simulator arguments, turns {port} into nothing. For
// example, "{dir}/ttyMissing" becomes the temporary folder's path followed by /ttyMissing.
std::string fill(std::string text, const Files& files, const QString& port) {
    const std::pair<std::string, QString> fields[] = {{"{port}", port},
                                                      {"{flash}", files.path("app.hex")},
                                                      {"{eeprom}", files.path("ee.eep")},
                                                      {"{package}", files.path("pkg.hct")},
                                                      {"{dir}", files.dir.path()},
                                                      {"{parent}", files.parent()},
                                                      {"{dirname}", files.dirName()}};
    for (const auto& [key, value] : fields)
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
            text.replace(at, key.size(), value.toStdString());
    return text;
}

// googletest finds this by argument-dependent lookup and prints a failing row by its name instead
// of a dump of its bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class Download : public ::testing::TestWithParam<Row> {};

// Writes the row's three files and starts a simulator that logs what it receives and saves both
// memories. It runs the loader to its end, ends the simulator, then checks the status, the printed
// lines, the log and both memory files.
TEST_P(Download, EndsAsExpectedOnTheWireAndInTheTarget) {
    const Row& row = GetParam();
    Files files;
    // Without a folder there is nowhere to write, so the test stops here rather than failing every
    // comparison below.
    ASSERT_TRUE(files.dir.isValid());
    // fileEnd goes after the last separator, so a trailer such as Ctrl-Z or blanks follows the
    // end-of-file record's line.
    writeFile(files.path("app.hex"), files.flash.text(row.lineEnd) + row.fileEnd);
    writeFile(files.path("ee.eep"), files.eeprom.text(row.lineEnd) + row.fileEnd);
    writeFile(files.path("pkg.hct"), row.package);

    // Fixed simulator arguments come first and the row's follow. Row arguments are filled with an
    // empty port because the device exists only once the simulator runs.
    QStringList simArgs = {"--quiet",
                           "--log",
                           files.path("wire.log"),
                           "--flash-out",
                           files.path("flash.bin"),
                           "--eeprom-out",
                           files.path("eeprom.bin")};
    for (const auto& arg : row.simArgs)
        simArgs << QString::fromStdString(fill(arg.toStdString(), files, {}));
    RunningSim sim(simArgs);

    QStringList loadArgs;
    for (const auto& arg : row.loadArgs)
        loadArgs << QString::fromStdString(fill(arg.toStdString(), files, sim.device()));
    const auto result =
        runLoad(loadArgs, Launch{.input = row.input,
                                 .workingDirectory = QString::fromStdString(
                                     fill(row.workingDirectory, files, sim.device())),
                                 .standardStreamsClosed = row.standardStreamsClosed});
    // The loader has already finished here. A vanished device must end the simulator by itself
    // with status 3; otherwise it is stopped before its log and memory files are read below.
    if (row.simVanishes) {
        EXPECT_EQ(sim.waitForEnd(), 3) << "korvel-sim's status for a vanished device";
    } else {
        sim.stop();
    }

    // Every failure reported below carries the loader's whole output.
    SCOPED_TRACE("korvel-load printed:\n" + result.output);
    EXPECT_EQ(result.exitStatus, row.exitStatus);
    // Expected lines are filled as well, since some name the port or a data file by its full path.
    std::vector<std::string> lines;
    for (const auto& line : row.lines)
        lines.push_back(fill(line, files, sim.device()));
    EXPECT_TRUE(containsInOrder(result.output, lines));
    // The log holds every byte the target received, so retries show up as repeated records in the
    // expected text.
    EXPECT_EQ(readFile(files.path("wire.log")), row.wire(files));
    EXPECT_EQ(readImage(files.path("flash.bin")), row.flashImage(files));
    EXPECT_EQ(readImage(files.path("eeprom.bin")), row.eepromImage(files));
}

// Expectations shared by many rows: the whole fixture landed in flash or in EEPROM.
const auto wholeFlash = [](const Files& f) { return f.flash.image; };
const auto wholeEeprom = [](const Files& f) { return f.eeprom.image; };
// Rows extend this with +. In MergedRecordsAtAMillionBaud, 300 bytes in records of up to 128 bytes
// give 128, 128 and 44, three data lines, yet the same image, so wholeFlash still holds.
const QStringList flashOnly = {"--port", "{port}", "--flash", "{flash}"};

INSTANTIATE_TEST_SUITE_P(
    Table, Download,
    ::testing::Values(
        Row{.name = "FlashOnly",
            .loadArgs = flashOnly,
            .lines = {"Initializing the com port", "Requesting Ack from target bootloader.  Try #1",
                      "Main code responded.  Switching to bootloader.", "BootLoader Version: 1.3",
                      "Opening the file {flash}.", "Sending FLASH File - lines remaining 19",
                      "Flash File successfully downloaded."},
            .wire = [](const Files& f) { return "$@&$" + f.flash.joined(); },
            .flashImage = wholeFlash},
        Row{.name = "EepromOnly",
            .loadArgs = {"--port", "{port}", "--eeprom", "{eeprom}"},
            .lines = {"Opening the file {eeprom}.", "Sending EEPROM File - lines remaining 3",
                      "EEPROM File successfully downloaded."},
            .wire = [](const Files& f) { return "$@&$*" + f.eeprom.joined(); },
            .eepromImage = wholeEeprom},
        Row{.name = "EepromThenFlash",
            .loadArgs = {"--port", "{port}", "--flash", "{flash}", "--eeprom", "{eeprom}"},
            .lines = {"Opening the file {eeprom}.", "Sending EEPROM File - lines remaining 3",
                      "Opening the file {flash}.", "Sending FLASH File - lines remaining 19",
                      "Flash & EEPROM Files successfully downloaded."},
            .wire = [](const Files& f) { return "$@&$*!" + f.eeprom.joined() + f.flash.joined(); },
            .flashImage = wholeFlash,
            .eepromImage = wholeEeprom},
        // The flash file still follows, but the download does not end as a success.
        Row{.name = "EepromFileRefusedThenFlash",
            .simArgs = {"--fault", "write:2"},
            .loadArgs = {"--port", "{port}", "--flash", "{flash}", "--eeprom", "{eeprom}",
                         "--on-line-error", "continue"},
            .lines = {"Error writing to flash at line 2. Continue with download? [y/N] y",
                      "Opening the file {flash}.",
                      "Error encountered while downloading the EEPROM file."},
            .exitStatus = 5,
            .wire = [](const Files& f) { return "$@&$*!" + f.eeprom.joined() + f.flash.joined(); },
            .flashImage = wholeFlash,
            .eepromImage = [](const Files& f) { return f.eeprom.imageWithout(2); }},
        Row{.name = "ControlPackageInWaitMode",
            .simArgs = {"--kind", "package", "--start", "reset", "--version", "1.3"},
            .loadArgs = {"--port", "{port}", "--package", "{package}", "--wait"},
            .lines = {"Waiting for Bootloader Active Character...Reset target...",
                      "Requesting Bootloader Ready.  Try #1", "Product Version: 1.3",
                      "Opening the file {eeprom}.", "Opening the file {flash}.",
                      "Flash & EEPROM Files successfully downloaded."},
            .wire = [](const Files& f) { return "@&$*!" + f.eeprom.joined() + f.flash.joined(); },
            .flashImage = wholeFlash,
            .eepromImage = wholeEeprom},
        Row{.name = "WaitModeAfterReset",
            .simArgs = {"--start", "reset"},
            .loadArgs = {"--port", "{port}", "--flash", "{flash}", "--wait"},
            .lines = {"Waiting for Bootloader Active Character...Reset target...",
                      "Requesting Bootloader Ready.  Try #1", "BootLoader Version: 1.3",
                      "Flash File successfully downloaded."},
            .wire = [](const Files& f) { return "@&$" + f.flash.joined(); },
            .flashImage = wholeFlash},
        // korvel-load's own words where the window's would mean nothing here.
        Row{.name = "VersionQuery",
            .simArgs = {"--version", "1.41"},
            .loadArgs = {"--port", "{port}"},
            .lines = {"Main code responded.  Switching to bootloader.", "BootLoader Version: 1.41",
                      "Only the bootloader's version was read: no --flash, --eeprom or --package "
                      "was given."},
            .wire = [](const Files&) { return std::string("$@&$"); }},
        Row{.name = "WrongBootloaderKind",
            .simArgs = {"--kind", "package", "--start", "reset"},
            .loadArgs = {"--port", "{port}", "--flash", "{flash}", "--wait"},
            .lines = {"Waiting for Bootloader Active Character...Reset target...",
                      "Wrong Bootloader answered !",
                      "The bootloader that answered is the package kind: give --package "
                      "FILE.hct."},
            .exitStatus = 4,
            .wire = [](const Files&) { return std::string(); }},
        Row{.name = "PackageThatNamesNoFile",
            .simArgs = {"--kind", "package", "--start", "reset", "--version", "1.3"},
            .loadArgs = {"--port", "{port}", "--package", "{package}", "--wait"},
            .lines = {"Product Version: 1.3", "Only the bootloader's version was read: the control "
                                              "package {package} names no file."},
            .wire = [](const Files&) { return std::string("@&$"); },
            .package = "1.3\r\n\r\n\r\n"},
        // Read before the port is touched: the reason names the file and its line.
        Row{.name = "PackageOfTwoLines",
            .loadArgs = {"--port", "{port}", "--package", "{package}"},
            .lines = {"Error encountered while downloading the firmware file.",
                      "{package} ends before line 3 (the EEPROM file's name); a control package "
                      "holds three lines*"},
            .exitStatus = 6,
            .wire = [](const Files&) { return std::string(); },
            .package = "1.3\r\napp.hex\r\n"},
        // The fastest way to our bootloader: the data in records of up to 128
        // bytes at the highest rate.
        Row{.name = "MergedRecordsAtAMillionBaud",
            .simArgs = {"--baud", "1000000"},
            .loadArgs = flashOnly + QStringList{"--baud", "1000000", "--merge-records"},
            .lines = {"Sending FLASH File - lines remaining 3",
                      "Flash File successfully downloaded."},
            .wire = [](const Files&) { return "$@&$" + HexFixture::make(300, 1, 128).joined(); },
            .flashImage = wholeFlash},
        // A file whose first record is indented and whose blank lines hold
        // blanks: the check and the download read the same records.
        Row{.name = "IndentedRecordsAndBlankLines",
            .loadArgs = flashOnly,
            .lines = {"Flash File successfully downloaded."},
            .wire = [](const Files& f) { return "$@&$" + f.flash.joined(); },
            .flashImage = wholeFlash,
            .lineEnd = "\r\n \t\r\n  ",
            .fileEnd = " \t"},
        Row{.name = "PackageVersionMismatch",
            .simArgs = {"--kind", "package", "--start", "reset", "--version", "1.2"},
            .loadArgs = {"--port", "{port}", "--package", "{package}", "--wait"},
            .lines = {"This Package does not fit !"},
            .exitStatus = 4,
            .wire = [](const Files&) { return std::string("@&$"); }},
        Row{.name = "PackageInJumpModeSeesTheActiveCharFirst",
            .simArgs = {"--kind", "package"},
            .loadArgs = {"--port", "{port}", "--package", "{package}"},
            .lines = {"This Source is not prepared for Control Package !"},
            .exitStatus = 4,
            .wire = [](const Files&) { return std::string("$@&$"); }},
        Row{.name = "OldBootloaderCannotWriteEeprom",
            .simArgs = {"--version", "1.2"},
            .loadArgs = {"--port", "{port}", "--eeprom", "{eeprom}"},
            .lines = {"Embedded Bootloader Version does not support EEPROM write."},
            .exitStatus = 4,
            .wire = [](const Files&) { return std::string("$@&$"); }},
        Row{.name = "OldBootloaderLinesAreSentOnce",
            .simArgs = {"--version", "1.2", "--fault", "checksum:3"},
            .loadArgs = flashOnly + QStringList{"--on-line-error", "stop"},
            .lines = {"Sending FLASH File - lines remaining 19",
                      "Checksum error at line 3. Continue with download? [y/N] n"},
            .exitStatus = 5,
            .wire = [](const Files& f) { return "$@&$" + records(f.flash, 1, 3); },
            .flashImage = [](const Files& f) { return f.flash.imageBefore(3); }},
        Row{.name = "ChecksumErrorAnsweredContinue",
            .simArgs = {"--fault", "checksum:3"},
            .loadArgs = flashOnly + QStringList{"--on-line-error", "continue"},
            .lines = {"Checksum error at line 3. Continue with download? [y/N] y",
                      "Error encountered while downloading file."},
            .exitStatus = 5,
            .wire =
                [](const Files& f) {
                    return "$@&$" + records(f.flash, 1, 2) + repeat(f.flash.records[2], 3) +
                           records(f.flash, 4, f.flash.records.size());
                },
            .flashImage = [](const Files& f) { return f.flash.imageWithout(3); }},
        Row{.name = "ChecksumErrorAnsweredStop",
            .simArgs = {"--fault", "checksum:3"},
            .loadArgs = flashOnly + QStringList{"--on-line-error", "stop"},
            .lines = {"Checksum error at line 3. Continue with download? [y/N] n"},
            .exitStatus = 5,
            .wire =
                [](const Files& f) {
                    return "$@&$" + records(f.flash, 1, 2) + repeat(f.flash.records[2], 3);
                },
            .flashImage = [](const Files& f) { return f.flash.imageBefore(3); }},
        Row{.name = "ChecksumErrorAskedOnStandardInput",
            .simArgs = {"--fault", "checksum:2"},
            .loadArgs = flashOnly + QStringList{"--on-line-error", "ask"},
            .lines = {"Checksum error at line 2. Continue with download? [y/N] yes",
                      "Error encountered while downloading file."},
            .exitStatus = 5,
            .wire =
                [](const Files& f) {
                    return "$@&$" + records(f.flash, 1, 1) + repeat(f.flash.records[1], 3) +
                           records(f.flash, 3, f.flash.records.size());
                },
            .flashImage = [](const Files& f) { return f.flash.imageWithout(2); },
            .input = "yes\n"},
        Row{.name = "WriteFailure",
            .simArgs = {"--fault", "write:2"},
            .loadArgs = flashOnly,
            .lines = {"Error writing to flash at line 2. Continue with download? [y/N] n"},
            .exitStatus = 5,
            .wire = [](const Files& f) { return "$@&$" + records(f.flash, 1, 2); },
            .flashImage = [](const Files& f) { return f.flash.imageBefore(2); }},
        Row{.name = "LineUnansweredOnceIsSentAgain",
            .simArgs = {"--fault", "silent:1"},
            .loadArgs = flashOnly,
            .lines = {"Flash File successfully downloaded."},
            .wire = [](const Files& f) { return "$@&$" + f.flash.records[0] + f.flash.joined(); },
            .flashImage = wholeFlash},
        Row{.name = "ReadyRequestAnsweredWithNoise",
            .simArgs = {"--noise-ready"},
            .loadArgs = flashOnly,
            .lines = {"Main code responded.  Switching to bootloader.",
                      "Requesting Ack from target bootloader.  Try #3",
                      "No response from target bootloader.",
                      "Nothing answered as a bootloader at 19200 baud: is the bootloader built for "
                      "this rate? "
                      "Our images carry their rate in their names."},
            .exitStatus = 4,
            .wire = [](const Files&) { return repeat("$@&$", 3); }},
        Row{.name = "TargetVanishesMidFile",
            .simArgs = {"--fault", "vanish:5"},
            .loadArgs = flashOnly,
            .lines = {"Sending FLASH File - lines remaining 19",
                      "Error encountered while downloading the firmware file."},
            .exitStatus = 5,
            .wire = [](const Files& f) { return "$@&$" + records(f.flash, 1, 5); },
            .flashImage = [](const Files& f) { return f.flash.imageBefore(5); },
            .simVanishes = true},
        // A reset while the file goes in: the bootloader's announcement where a
        // verdict is due ends the download at once, never as a success.
        Row{.name = "TargetRestartsMidFile",
            .simArgs = {"--fault", "reset:5"},
            .loadArgs = flashOnly,
            .lines = {"Sending FLASH File - lines remaining 19",
                      "The target restarted at line 5 of the flash file: its bootloader announced "
                      "itself where the line's verdict was due (a reset button, a power cut or "
                      "the port's auto-reset). The download did not finish; start it again."},
            .exitStatus = 5,
            .wire = [](const Files& f) { return "$@&$" + records(f.flash, 1, 5); },
            .flashImage = [](const Files& f) { return f.flash.imageBefore(5); }},
        Row{.name = "TargetRestartsInTheEepromFile",
            .simArgs = {"--fault", "reset:2"},
            .loadArgs = {"--port", "{port}", "--flash", "{flash}", "--eeprom", "{eeprom}"},
            .lines = {"The target restarted at line 2 of the EEPROM file*"},
            .exitStatus = 5,
            .wire = [](const Files& f) { return "$@&$*!" + records(f.eeprom, 1, 2); },
            .eepromImage = [](const Files& f) { return f.eeprom.imageBefore(2); }},
        // The started application's first bytes, in the same read as "@#", are
        // no verdicts.
        Row{.name = "ApplicationOutputRightBehindTheEnd",
            .simArgs = {"--greeting", "-%^(Hello"},
            .loadArgs = flashOnly,
            .lines = {"Flash File successfully downloaded."},
            .wire = [](const Files& f) { return "$@&$" + f.flash.joined(); },
            .flashImage = wholeFlash},
        // The EEPROM file's end record refused every time: the bootloader never
        // ended the file, so the flash file stays here.
        Row{.name = "EepromFileNeverEndedKeepsTheFlashFileBack",
            .simArgs = {"--fault", "checksum:4"},
            .loadArgs = {"--port", "{port}", "--flash", "{flash}", "--eeprom", "{eeprom}",
                         "--on-line-error", "continue"},
            .lines = {"Checksum error at line 4. Continue with download? [y/N] y",
                      "Error encountered while downloading the EEPROM file.  No response from "
                      "bootloader at end of file. The flash file was not sent."},
            .exitStatus = 5,
            .wire =
                [](const Files& f) {
                    // The EEPROM file is three data records and its end record, records[3], which
                    // checksum:4 refuses three times. The data records had already landed, hence
                    // the whole EEPROM image, while no flash record follows.
                    return "$@&$*!" + records(f.eeprom, 1, 3) + repeat(f.eeprom.records[3], 3);
                },
            .eepromImage = wholeEeprom},
        // Blanks and tabs after records and DOS's Ctrl-Z at the end: sound, and
        // not sent.
        Row{.name = "BlanksAfterRecordsAndACtrlZ",
            .loadArgs = {"--port", "{port}", "--flash", "{flash}", "--eeprom", "{eeprom}"},
            .lines = {"Flash & EEPROM Files successfully downloaded."},
            .wire = [](const Files& f) { return "$@&$*!" + f.eeprom.joined() + f.flash.joined(); },
            .flashImage = wholeFlash,
            .eepromImage = wholeEeprom,
            .lineEnd = " \t\r\n",
            .fileEnd = "\x1A"},
        // Nothing announces itself: with a limit the wait ends, and says why.
        Row{.name = "WaitLimitWithASilentTarget",
            .loadArgs = {"--port", "{port}", "--flash", "{flash}", "--wait", "--wait-limit", "1"},
            .lines = {"Waiting for Bootloader Active Character...Reset target...",
                      "No response from target bootloader.",
                      "The bootloader did not announce itself within 1 second. Nothing answered "
                      "as a bootloader at 19200 baud: is the bootloader built for this rate? Our "
                      "images carry their rate in their names."},
            .exitStatus = 4,
            .wire = [](const Files&) { return std::string(); }},
        Row{.name = "MissingPort",
            .loadArgs = {"--port", "{dir}/ttyMissing", "--flash", "{flash}"},
            .lines = {"Error encountered while accessing the com port.",
                      "{dir}/ttyMissing: no such device*"},
            .exitStatus = 3,
            .wire = [](const Files&) { return std::string(); }},
        Row{.name = "MissingDataFile",
            .loadArgs = {"--port", "{port}", "--flash", "{dir}/missing.hex"},
            .lines = {"Opening the file {dir}/missing.hex.", "Error opening {dir}/missing.hex."},
            .exitStatus = 6,
            .wire = [](const Files&) { return std::string("$@&$"); }},
        Row{.name = "FileWithLineFeedsOnly",
            .loadArgs = flashOnly,
            .lines = {"Flash File successfully downloaded."},
            .wire = [](const Files& f) { return "$@&$" + f.flash.joined(); },
            .flashImage = wholeFlash,
            .lineEnd = "\n"},
        // A name with a "/" is a path, taken from the current folder, never from /dev.
        Row{.name = "PortGivenRelativeToTheCurrentFolder",
            .simArgs = {"--link", "{dir}/link"},
            .loadArgs = {"--port", "./link", "--flash", "{flash}"},
            .lines = {"Flash File successfully downloaded."},
            .wire = [](const Files& f) { return "$@&$" + f.flash.joined(); },
            .flashImage = wholeFlash,
            .workingDirectory = "{dir}"},
        Row{.name = "PortGivenAsFolderAndName",
            .simArgs = {"--link", "{dir}/link"},
            .loadArgs = {"--port", "{dirname}/link", "--flash", "{flash}"},
            .lines = {"Flash File successfully downloaded."},
            .wire = [](const Files& f) { return "$@&$" + f.flash.joined(); },
            .flashImage = wholeFlash,
            .workingDirectory = "{parent}"},
        // Nothing can be read back, so the target tells: it got the whole file, once.
        Row{.name = "StandardStreamsClosed",
            .loadArgs = {"--port", "{port}", "--flash", "{flash}", "--eeprom", "{eeprom}"},
            .wire = [](const Files& f) { return "$@&$*!" + f.eeprom.joined() + f.flash.joined(); },
            .flashImage = wholeFlash,
            .eepromImage = wholeEeprom,
            .standardStreamsClosed = true}),
    [](const auto& info) { return std::string(info.param.name); });

// The locales a port name beyond ASCII is tried under: {LC_ALL, LOCPATH}. A
// Latin-1 one where the machine has it, or can make it in `folder` (from
// Debian's locale sources).
std::vector<std::pair<QString, QString>> localesToTry(const QString& folder) {
    // C and C.UTF-8 are always in the list. The first installed locale whose name ends in
    // .iso88591 is added as it stands; otherwise localedef compiles en_US in ISO-8859-1 into
    // folder, which becomes its LOCPATH.
    std::vector<std::pair<QString, QString>> locales = {{"C", ""}, {"C.UTF-8", ""}};
    QProcess list;
    list.start("locale", {"-a"});
    // If locale cannot run or finish in time, the listing is empty or partial and the search falls
    // through to localedef.
    list.waitForFinished(patienceMs);
    for (const QString& name : QString::fromLatin1(list.readAllStandardOutput()).split('\n')) {
        if (name.endsWith(".iso88591")) {
            locales.emplace_back(name, "");
            return locales;
        }
    }
    QProcess make;
    // The result is added only when localedef ran, exited normally and returned 0. A timeout or
    // failed start makes waitForFinished return false, so the list keeps its two entries.
    make.start("localedef", {"-i", "en_US", "-f", "ISO-8859-1", folder + "/en_US.ISO-8859-1"});
    if (make.waitForFinished(patienceMs) && make.exitStatus() == QProcess::NormalExit &&
        make.exitCode() == 0)
        locales.emplace_back("en_US.ISO-8859-1", folder);
    return locales;
}

// korvel-load DIR/port-caf\xE9 FILE LC_ALL [LOCPATH], run by the shell: QProcess
// passes arguments as Unicode text, the shell hands over the raw bytes. A
// locale that did not load (charmap still ASCII) would test C again: 99.
const char* const loadThroughCafeLink = R"sh(
    if [ -n "$4" ]; then export LOCPATH="$4"; fi
    if [ "$3" != C ] && [ "$(LC_ALL="$3" locale charmap)" = ANSI_X3.4-1968 ]; then exit 99; fi
    LC_ALL="$3" exec "$0" --port "$1/$(printf 'port-caf\351')" --flash "$2"
)sh";

// A port reached through a link whose name is no UTF-8 works under every
// locale, as a data file of such a name does: its bytes reach the system.
TEST(PortName, BeyondAsciiOpensItsDeviceUnderEveryLocale) {
    // For each locale, a fresh simulator is reached through a symbolic link whose name holds the
    // byte 0xE9, and the same file must download whole.
    Files files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    const auto locales = localesToTry(files.dir.path());
    // Fewer than three entries means no Latin-1 locale was found or made; the test still runs
    // under C and C.UTF-8 and only warns.
    if (locales.size() < 3) std::cerr << "No Latin-1 locale here: tried C and C.UTF-8 only.\n";
    for (const auto& [locale, localePath] : locales) {
        SCOPED_TRACE("LC_ALL=" + locale.toStdString());
        RunningSim sim({"--quiet", "--flash-out", files.path("flash.bin")});
        const std::string link = files.dir.path().toStdString() + "/port-caf\xE9";
        // The link points at this pass's device; the guard below removes it before the next pass
        // creates the same name again.
        ASSERT_EQ(::symlink(sim.device().toStdString().c_str(), link.c_str()), 0);
        // QTemporaryDir cannot remove a name that is no text.
        const std::unique_ptr<const char, int (*)(const char*)> removed(link.c_str(), ::unlink);
        // The script receives the loader's path as $0, then the folder, the data file, the locale
        // and its LOCPATH. Its status 99, for a locale that did not load, fails the check below.
        const auto result =
            runProgram("/bin/sh", {"-c", loadThroughCafeLink, programPath("korvel-load"),
                                   files.dir.path(), files.path("app.hex"), locale, localePath});
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        EXPECT_TRUE(containsInOrder(result.output, {"Flash File successfully downloaded."}))
            << result.output;
        sim.stop();
        // The memory file is checked once per locale, after stop(), against the same fixture
        // image.
        EXPECT_EQ(readImage(files.path("flash.bin")), files.flash.image);
    }
}

TEST(Interrupt, CtrlCCancelsLikeTheCancelButton) {
    Files files;
    // A first line that no target answers, however often it is sent: the
    // transfer waits on it, and Ctrl-C finds a wait however late it comes.
    writeFile(files.path("app.hex"), "WAIT\r\n" + files.flash.text("\r\n"));
    // No memory files here: only the log is checked, for how often the unanswered first line went
    // out.
    RunningSim sim({"--quiet", "--log", files.path("wire.log")});
    QProcess load;
    load.setProcessEnvironment(loaderEnvironment());
    load.start(programPath("korvel-load"),
               {"--port", sim.device(), "--flash", files.path("app.hex")});
    std::string output;
    // The signal is sent only after the transfer has announced itself, so it lands while the
    // loader waits on the WAIT line.
    ASSERT_TRUE(waitForOutput(load, output, "Sending FLASH File")) << output;
    ::kill(static_cast<pid_t>(load.processId()), SIGINT);
    ASSERT_TRUE(load.waitForFinished(patienceMs));
    output += load.readAllStandardError().toStdString();
    sim.stop();
    // 130 is 128 plus SIGINT's number 2, the status a shell reports for a program ended by that
    // signal.
    EXPECT_EQ(load.exitCode(), 130) << output;
    // Ctrl-C ends the wait and the download at once: no further send, no
    // question. (A machine too busy to deliver the signal within a wait of 2
    // to 3 seconds has sent the line once more for each wait it let pass.)
    const auto wire = readFile(files.path("wire.log"));
    EXPECT_TRUE(wire == "$@&$WAIT" || wire == "$@&$" + repeat("WAIT", 2) ||
                wire == "$@&$" + repeat("WAIT", 3))
        << wire;
    // Neither a success message nor the line-error question may appear, since the interrupt must
    // end the run at once.
    EXPECT_EQ(output.find("successfully"), std::string::npos) << output;
    EXPECT_EQ(output.find("Continue with download?"), std::string::npos) << output;
}

TEST(Interrupt, CtrlCAtAQuestionAnswersNo) {
    Files files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    RunningSim sim({"--quiet", "--log", files.path("wire.log"), "--fault", "checksum:2"});
    QProcess load;
    load.setProcessEnvironment(loaderEnvironment());
    load.start(programPath("korvel-load"), {"--port", sim.device(), "--flash",
                                            files.path("app.hex"), "--on-line-error", "ask"});
    std::string output;
    ASSERT_TRUE(
        waitForOutput(load, output, "Checksum error at line 2. Continue with download? [y/N] "))
        << output;
    ::kill(static_cast<pid_t>(load.processId()), SIGINT); // standard input stays open, unanswered
    ASSERT_TRUE(load.waitForFinished(patienceMs));
    output += load.readAllStandardError().toStdString();
    sim.stop();
    EXPECT_EQ(load.exitCode(), 130) << output;
    // Record 1 once and record 2 three times, then nothing: the interrupted question counts as no,
    // so no further record is sent.
    EXPECT_EQ(readFile(files.path("wire.log")),
              "$@&$" + files.flash.records[0] + repeat(files.flash.records[1], 3));
}

// A real application answers the jump command and restarts into its bootloader,
// losing the rest of the request; the next request goes out once it is silent,
// and again when the restarted bootloader announces itself.
TEST(JumpMode, ARestartingTargetTakesTheFile) {
    Files files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    // --restart-ms 200 gives the simulated application its restart delay; the loader gets no
    // --wait, so it must request the bootloader itself.
    RunningSim sim({"--quiet", "--log", files.path("wire.log"), "--flash-out",
                    files.path("flash.bin"), "--baud", "19200", "--restart-ms", "200"});
    const auto result =
        runLoad({"--port", sim.device(), "--flash", files.path("app.hex"), "--quiet"});
    sim.stop();
    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(readImage(files.path("flash.bin")), files.flash.image);
    // The first request reaches the application, the second its restart; a
    // machine too slow to send the second within the restart sends only two.
    const auto wire = readFile(files.path("wire.log"));
    // Only the count of leading "$@&$" requests may vary between 2 and 3; the records follow once
    // each. A failure prints just the first 40 characters.
    EXPECT_TRUE(wire == repeat("$@&$", 3) + files.flash.joined() ||
                wire == repeat("$@&$", 2) + files.flash.joined())
        << wire.substr(0, 40);
}

// Nobody on the line at all: three attempts, 2 to 3 seconds apart, then the
// download gives up.
TEST(SilentLine, GivesUpAfterThreeUnansweredAttempts) {
    // A bare pseudo-terminal pair replaces the simulator: the loader opens the slave path, and
    // nothing on the other end ever answers.
    PtyPair line;
    Files files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    const auto result = runLoad(
        {"--port", QString::fromStdString(line.slavePath()), "--flash", files.path("app.hex")});
    // Status 4 is the same one the rows for an unanswered or wrong bootloader expect.
    EXPECT_EQ(result.exitStatus, 4);
    EXPECT_TRUE(containsInOrder(result.output, {"Requesting Ack from target bootloader.  Try #1",
                                                "Requesting Ack from target bootloader.  Try #2",
                                                "Requesting Ack from target bootloader.  Try #3",
                                                "No response from target bootloader."}))
        << result.output;
    // Three requests, one per try, and no record: the loader gives up before sending any data.
    EXPECT_EQ(line.receive(100, 100), repeat("$@&$", 3));
}

// On a terminal the transfer is one line redrawn in place, not a line per update.
TEST(Terminal, ShowsTheTransferAsAProgressBar) {
    Files files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    RunningSim sim({"--quiet"});
    // Standard error goes to the pseudo-terminal's slave, so the loader sees a terminal there and
    // redraws one line that begins with a carriage return.
    PtyPair terminal;
    QProcess load;
    load.setProcessEnvironment(loaderEnvironment());
    load.setStandardErrorFile(QString::fromStdString(terminal.slavePath()));
    load.start(programPath("korvel-load"),
               {"--port", sim.device(), "--flash", files.path("app.hex")});
    ASSERT_TRUE(load.waitForFinished(patienceMs));
    EXPECT_EQ(load.exitCode(), 0);
    const auto shown = terminal.receiveAllWritten();
    // 20 counts the 19 data records plus the end record, so the bar runs from 0/20 at 0% to 20/20
    // at 100%.
    EXPECT_TRUE(containsInOrder(shown, {"Sending FLASH File - lines remaining 19",
                                        "\r[..............................]  0/20  0%*",
                                        "Flash File successfully downloaded."}))
        << shown;
    EXPECT_NE(shown.find("\r[##############################]  20/20  100%"), std::string::npos)
        << shown;
}

// A pseudo-terminal has no modem lines: --reset is refused with the port's
// name before anything is sent, with the status of a port that cannot be
// used as asked (1), not of one that is missing or busy (3).
TEST(Reset, APortWithoutModemLinesIsRefusedBeforeAnythingIsSent) {
    Files files;
    writeFile(files.path("app.hex"), files.flash.text("\r\n"));
    RunningSim sim({"--quiet", "--log", files.path("wire.log"), "--start", "reset"});
    // --json adds a machine-readable report on standard output, searched below for the reason
    // no-reset-lines.
    const auto result = runLoad(
        {"--port", sim.device(), "--reset", "dtr", "--flash", files.path("app.hex"), "--json"});
    sim.stop();
    EXPECT_EQ(result.exitStatus, 1) << result.output;
    EXPECT_TRUE(containsInOrder(result.output,
                                {sim.device().toStdString() +
                                 " has no DTR/RTS lines: reset the target by hand or choose a "
                                 "reset of none"}))
        << result.output;
    EXPECT_NE(result.standardOutput.find("\"reason\":\"no-reset-lines\""), std::string::npos)
        << result.standardOutput;
    // An empty log shows the refusal came before a single byte reached the target.
    EXPECT_EQ(readFile(files.path("wire.log")), "");
}

// For build pipelines: files checked as Intel HEX, no port, one line per problem.
TEST(CheckFiles, OneLinePerProblemAndStatusSixUnlessAllAreSound) {
    Files files;
    writeFile(files.path("good.hex"), ":020000040800F2\n:0400000001020304F2\n:00000001FF\n");
    writeFile(files.path("bad.hex"), ":0400000001020304F3\r\n:00000001FF\r\n:00000001FF\r\n");
    writeFile(files.path("notes.txt"), "built on Monday\r\n");

    // A sound file alone gives status 0 and prints nothing at all.
    const auto sound = runLoad({"--check", files.path("good.hex")});
    EXPECT_EQ(sound.exitStatus, 0);
    EXPECT_EQ(sound.output, "");

    const std::string dir = files.dir.path().toStdString();
    // Problems come in the order the files are given, one line each; good.hex adds none, and
    // notes.txt gives two, for its first line and for holding no records.
    const auto result = runLoad({"--check", files.path("good.hex"), files.path("bad.hex"),
                                 files.path("notes.txt"), files.path("gone.hex")});
    EXPECT_EQ(result.exitStatus, 6);
    EXPECT_EQ(result.output,
              dir + "/bad.hex, line 1: the checksum is F3; the record needs F2.\n" + dir +
                  "/bad.hex, line 3: a record follows the end-of-file record of line 2; nothing "
                  "may follow it.\n" +
                  dir +
                  "/notes.txt, line 1: the line is not a record; a record starts with \":\".\n" +
                  dir +
                  "/notes.txt: the file holds no records; an Intel HEX file ends with "
                  "an end-of-file record.\n" +
                  dir + "/gone.hex: the file cannot be read.\n");
}

// What a file the check reads whole still takes, and what it names.
TEST(CheckFiles, BlanksAndACtrlZPassALineTooLongIsNamed) {
    Files files;
    // dos.hex has blanks, a tab and a final Ctrl-Z (0x1A) and passes. long.hex's second line is 64
    // * 1024 + 1 = 65537 zeros, one character past 64 KiB, and only that length is reported for
    // it.
    writeFile(files.path("dos.hex"), ":0400000001020304F2 \t\r\n:00000001FF\r\n\x1A");
    writeFile(files.path("long.hex"), ":00000001FF\r\n" + std::string(64 * 1024 + 1, '0') + "\r\n");
    const std::string dir = files.dir.path().toStdString();
    const auto result = runLoad({"--check", files.path("dos.hex"), files.path("long.hex")});
    EXPECT_EQ(result.exitStatus, 6);
    EXPECT_EQ(result.output, dir + "/long.hex: line 2 is longer than 64 KiB.\n");
}

// Told the chip, the check names the records our bootloader would refuse:
// data in its own section (as a file exported "with bootloader" has), and an
// EEPROM file that reaches beyond the chip's EEPROM.
TEST(CheckFiles, ToldTheChipNamesWhatTheBootloaderRefuses) {
    Files files;
    writeFile(files.path("app.hex"), ":0400000001020304F2\r\n:020000040000FA\r\n"
                                     ":047800000C940034B0\r\n:00000001FF\r\n");
    writeFile(files.path("ee.eep"), ":0403FE0001020304F1\r\n:00000001FF\r\n");
    const std::string dir = files.dir.path().toStdString();
    const auto result = runLoad({"--check", "--mcu", "atmega328p", files.path("app.hex"),
                                 "--eeprom", files.path("ee.eep")});
    // Both files give one line each, and status 6 follows from those problems alone.
    EXPECT_EQ(result.exitStatus, 6);
    EXPECT_EQ(result.output,
              dir +
                  "/app.hex, line 3: the record writes 0x7800 to 0x7803, into the bootloader's "
                  "section at 0x7800 of the atmega328p; the bootloader never writes there and "
                  "refuses the record.\n" +
                  dir +
                  "/ee.eep, line 1: the record writes 0x03FE to 0x0401, beyond the 1 KiB of "
                  "EEPROM of the atmega328p (up to 0x03FF).\n");
    // Without the chip, the same files are sound.
    EXPECT_EQ(runLoad({"--check", files.path("app.hex"), files.path("ee.eep")}).exitStatus, 0);
}

// A command-line case: the arguments, the required status and one line that must appear in what
// the loader printed.
struct UsageRow {
    const char* name;
    QStringList args;
    int exitStatus;
    const char* output; // a line that must be printed ("...*" = prefix)
};

void PrintTo(const UsageRow& row, std::ostream* out) {
    *out << row.name;
}

class CommandLine : public ::testing::TestWithParam<UsageRow> {};

TEST_P(CommandLine, AnswersWithoutTouchingAPort) {
    const auto& row = GetParam();
    const auto result = runLoad(row.args);
    EXPECT_EQ(result.exitStatus, row.exitStatus);
    // The expected line may be on either stream, so both are searched, standard output first.
    const auto printed = result.standardOutput + result.output;
    EXPECT_TRUE(containsInOrder(printed, {row.output})) << printed;
}

// Status 0 for help, version and port listing, and 2 for every refused command line. A bare port
// name such as null is compared with /dev/null, as the SameDeviceUnderTwoNames row expects.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLine,
    ::testing::Values(
        UsageRow{"Version", {"--version"}, 0, "korvel-load 2.1.1"},
        UsageRow{"Help", {"--help"}, 0, "Usage: korvel-load --port DEVICE... *"},
        UsageRow{"ListPorts", {"--list-ports"}, 0, "Pseudo-terminals*"},
        UsageRow{"NoPort", {"--flash", "a.hex"}, 2, "korvel-load: --port DEVICE is required"},
        UsageRow{"RateNotInTheList",
                 {"--port", "/dev/null", "--baud", "300"},
                 2,
                 "korvel-load: --baud takes one of*"},
        UsageRow{"PackageWithFlash",
                 {"--port", "x", "--package", "p.hct", "--flash", "a.hex"},
                 2,
                 "korvel-load: --package cannot be combined with --flash or --eeprom"},
        UsageRow{"UnknownPolicy",
                 {"--port", "x", "--on-line-error", "maybe"},
                 2,
                 "korvel-load: --on-line-error takes ask, continue or stop, not maybe"},
        UsageRow{
            "UnknownOption", {"--port", "x", "--fast"}, 2, "korvel-load: unknown option --fast"},
        UsageRow{"MissingValue", {"--port"}, 2, "korvel-load: --port needs a value"},
        UsageRow{"StrayArgument",
                 {"--port", "x", "app.hex"},
                 2,
                 "korvel-load: unexpected argument app.hex"},
        UsageRow{"SameOptionTwice",
                 {"--port", "x", "--flash", "a.hex", "--flash", "b.hex"},
                 2,
                 "korvel-load: --flash is given twice"},
        UsageRow{"SwitchWithAValue",
                 {"--port", "x", "--wait=yes"},
                 2,
                 "korvel-load: --wait takes no value"},
        UsageRow{"EmptyPort", {"--port="}, 2, "korvel-load: --port needs a device"},
        UsageRow{"SamePortTwice",
                 {"--port", "/dev/null", "--port", "/dev/null"},
                 2,
                 "korvel-load: --port /dev/null is given twice"},
        UsageRow{"SameDeviceUnderTwoNames",
                 {"--port", "/dev/null", "--port", "null"},
                 2,
                 "korvel-load: --port null is the same device as /dev/null"},
        UsageRow{"SeveralPortsCannotAsk",
                 {"--port", "/dev/null", "--port", "/dev/zero", "--on-line-error", "ask"},
                 2,
                 "korvel-load: --on-line-error ask cannot answer for several ports"},
        UsageRow{
            "EmptyTraceFile", {"--port", "x", "--trace="}, 2, "korvel-load: --trace needs a file"},
        UsageRow{"HelpNamesTheNewOptions", {"--help"}, 0, "  --trace <FILE>*"},
        UsageRow{
            "CheckWithoutFiles", {"--check"}, 2, "korvel-load: --check needs at least one FILE"},
        UsageRow{"HelpAlsoShort", {"-h"}, 0, "  --json*"},
        UsageRow{"UsageErrorSaysWhereHelpIs",
                 {"--port"},
                 2,
                 "Try 'korvel-load --help' for more information."},
        UsageRow{"EmptyApplicationFile",
                 {"--port", "x", "--flash", ""},
                 2,
                 "korvel-load: --flash needs a file"},
        // Taken as the file's name, --json would be lost without a word.
        UsageRow{"OptionWhereAFileBelongs",
                 {"--port", "x", "--flash", "--json"},
                 2,
                 "korvel-load: --flash takes a file, not the option --json (a file of that "
                 "name is ./--json)"},
        UsageRow{"ResetByAnUnknownLine",
                 {"--port", "x", "--reset", "dsr"},
                 2,
                 "korvel-load: --reset takes dtr, rts or both, not dsr"},
        UsageRow{"ResetLengthWithoutReset",
                 {"--port", "x", "--reset-ms", "100"},
                 2,
                 "korvel-load: --reset-ms needs --reset"},
        UsageRow{"ResetLengthOutOfRange",
                 {"--port", "x", "--reset", "dtr", "--reset-ms", "0"},
                 2,
                 "korvel-load: --reset-ms takes a number of milliseconds from 1 to 10000, not 0"},
        UsageRow{"HelpNamesTheReset", {"--help"}, 0, "  --reset <LINES>*"},
        UsageRow{"HelpNamesTheWaitLimit", {"--help"}, 0, "  --wait-limit <SECONDS>*"},
        UsageRow{"WaitLimitNeedsWaitMode",
                 {"--port", "x", "--wait-limit", "3"},
                 2,
                 "korvel-load: --wait-limit needs --wait or --reset"},
        UsageRow{"ChipForCheckOnly",
                 {"--port", "x", "--mcu", "atmega328p"},
                 2,
                 "korvel-load: --mcu needs --check"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
