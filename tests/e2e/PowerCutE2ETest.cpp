// Power cuts at random instants of downloads into our bootloader on
// korvel-board (the 115200 image, and in one shard the 1000000 image with
// merged records; --speed max): applications of 1, 4 and
// 12 KiB that greet with their own names (the example application brought to
// size by tests/fixtures/avr/sized-table.c) replace one another, some with
// an EEPROM file first. After every cut the chip runs the complete old
// application, the complete new one, or waits in the bootloader without
// limit; and the next download succeeds. Flash and
// EEPROM are compared byte for byte with what each outcome must leave.
// Two of the applications bring EEPROM files that fill the whole EEPROM,
// one with 0x5A, one with 0xFF; downloads are flash only, EEPROM then
// flash, or EEPROM only; and after a cut, now and then a flash file with no
// data comes first, which must leave a waiting chip waiting.
//
// The choices (applications, EEPROM files, instants, and what the board leaves
// to chance) come from one seed, printed, and taken from KORVEL_POWER_CUT_SEED
// when it is set. The instants are wall-clock moments of a download at full
// speed, so a seed repeats the run closely but not to the cycle: a failure
// names the board's own account of the cut (the chip's clock, what was being
// written).
#include "HexFixture.h"
#include "IntelHex.h"
#include "Programs.h"
#include "Terminal.h"
#include "TestFiles.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <random>
#include <signal.h>
#include <tuple>

namespace {

constexpr std::size_t flashSize = 32 * 1024;
constexpr std::size_t eepromSize = 1024;
constexpr std::size_t bootStart = KORVEL_BOOT_START;
// The bootloader's marks (flash, then EEPROM): the first two bytes of the
// last flash page, 0xFF while clear.
constexpr std::size_t markPage = flashSize - 128;
constexpr int cutsPerShard = KORVEL_POWER_CUTS_PER_SHARD;
const std::string readyRequest = "@&$";
const std::string readyReply = "V1.3!";
struct Memory {
    Bytes flash;
    Bytes eeprom;
};

// Where two images first differ, for a message.
std::string firstDifference(const Bytes& actual, const Bytes& expected) {
    const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (at.first == actual.end() && at.second == expected.end()) return "none";
    char text[64];
    std::snprintf(text, sizeof text, "at 0x%04zX: 0x%02X, 0x%02X expected",
                  static_cast<std::size_t>(at.first - actual.begin()),
                  at.first == actual.end() ? 0u : *at.first,
                  at.second == expected.end() ? 0u : *at.second);
    return text;
}

void expectSame(const Memory& actual, const Memory& expected) {
    EXPECT_EQ(firstDifference(actual.flash, expected.flash), "none") << "flash";
    EXPECT_EQ(firstDifference(actual.eeprom, expected.eeprom), "none") << "EEPROM";
}

// The bytes of a HEX file from address 0, 0xFF where it names none (the
// applications name every byte up to their end).
Bytes imageOf(const QString& hexFile) {
    const auto decoded = korvel::hex::decodeIntelHexFile(hexFile.toStdString());
    EXPECT_TRUE(decoded.ok()) << hexFile.toStdString();
    return decoded.image.toBinary();
}

void paste(Bytes& memory, const Bytes& image) {
    std::copy(image.begin(), image.end(), memory.begin());
}

struct App {
    char name;
    int weight; // how often it is picked, against the others
    std::string greeting;
    QString flashFile;
    QString eepromFile;
    Bytes flash;
    Bytes eeprom;
};

struct Download {
    const App* app;
    bool withEeprom;         // an EEPROM file first, then the flash file
    bool onlyEeprom = false; // the EEPROM file alone (onto the application that runs)

    bool operator<(const Download& other) const {
        return std::tie(app, withEeprom, onlyEeprom) <
               std::tie(other.app, other.withEeprom, other.onlyEeprom);
    }
};

// What a complete download leaves: bytes the files do not name keep theirs,
// and the marks are clear.
Memory written(Memory memory, const Download& download) {
    if (!download.onlyEeprom) paste(memory.flash, download.app->flash);
    if (download.withEeprom || download.onlyEeprom) paste(memory.eeprom, download.app->eeprom);
    memory.flash[markPage] = memory.flash[markPage + 1] = 0xFF;
    return memory;
}

std::uint64_t runSeed() {
    if (const char* given = std::getenv("KORVEL_POWER_CUT_SEED")) return std::stoull(given);
    return (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
}

struct Shard {
    const char* name;
    unsigned number;
    bool inWrites; // each cut at a random instant of the next flash or EEPROM write
    unsigned baud = 115200; // of the image and the applications; from 1000000, merged records
};

void PrintTo(const Shard& shard, std::ostream* out) {
    *out << shard.name;
}

// What was under way at the cuts, as the board told them.
struct Caught {
    int pageErases = 0;
    int pageWrites = 0;
    int eepromWrites = 0;
    int nothing = 0;
    int markWrites = 0; // of those page erases and writes, the marks' page
};

class PowerCuts : public ::testing::TestWithParam<Shard> {
protected:
    void SetUp() override {
        seed_ = runSeed();
        random_.seed(seed_ + GetParam().number);
        const std::tuple<char, int, int> sizes[] = {{'A', 1, 3}, {'B', 4, 2}, {'C', 12, 1}};
        for (const auto& [name, kib, weight] : sizes) {
            App app;
            app.name = name;
            app.weight = weight;
            app.greeting =
                std::string("Application ") + name + ", " + std::to_string(kib) + " KiB\r\n";
            app.flashFile = QStringLiteral(KORVEL_CHIP_PROBE_DIR "/sized-app-") + name +
                            (baud() == 115200 ? QString() : "-" + QString::number(baud())) + ".hex";
            app.flash = imageOf(app.flashFile);
            app.eepromFile = dir_.path() + "/" + name + ".eep";
            if (name == 'C') {
                const HexFixture eeprom = HexFixture::make(48, static_cast<unsigned>(kib));
                writeFile(app.eepromFile, eeprom.text("\r\n"));
                app.eeprom = eeprom.image;
            } else {
                // The whole EEPROM, its last byte too, with what a mark in it
                // would hold, or what an erased one would.
                app.eeprom = Bytes(eepromSize, name == 'A' ? 0x5A : 0xFF);
                writeFile(app.eepromFile, HexFixture::of(app.eeprom).text("\r\n"));
            }
            apps_.push_back(std::move(app));
        }
        bootloader_ = imageOf(firmware);
        bootloader_.resize(flashSize, 0xFF);
        memory_ = {bootloader_, Bytes(eepromSize, 0xFF)};
        QStringList args = {"--speed",      "max",
                            "--bootloader", firmware,
                            "--flash-out",  path("flash.bin"),
                            "--eeprom-out", path("eeprom.bin"),
                            "--seed",       QString::number(seed_ + GetParam().number)};
        if (GetParam().inWrites) args << "--power-cuts-in-writes";
        board_.emplace(args, "korvel-board", RunningSim::KeepErrors{});
    }

    QString path(const char* name) const { return dir_.path() + "/" + name; }
    unsigned baud() const { return GetParam().baud; }

    // korvel-load's options for the line.
    QStringList lineArgs() const {
        QStringList args = {"--port",          board_->device(),
                            "--baud",          QString::number(baud()),
                            "--on-line-error", "stop"};
        if (baud() >= 1000000) args << "--merge-records";
        return args;
    }

    Memory memory() const { return {readImage(path("flash.bin")), readImage(path("eeprom.bin"))}; }

    // Another application than the one that runs, with or without EEPROM;
    // where asked, now and then only the EEPROM file of the one that runs.
    // The smaller the more often: the cost of a download is its length.
    Download pick(bool eepromOnlyToo) {
        if (eepromOnlyToo && running_ && random_() % 4 == 0) return {running_, false, true};
        std::vector<const App*> others;
        std::vector<int> weights;
        for (const App& app : apps_)
            if (&app != running_) {
                others.push_back(&app);
                weights.push_back(app.weight);
            }
        std::discrete_distribution<std::size_t> which(weights.begin(), weights.end());
        return {others[which(random_)], random_() % 3 == 0};
    }

    // korvel-load in jump mode: whatever runs, an application (which hands
    // over) or the bootloader (which answers the ready request behind the
    // jump command).
    QStringList loadArgs(const Download& download) const {
        QStringList args = lineArgs();
        if (download.withEeprom || download.onlyEeprom)
            args << "--eeprom" << download.app->eepromFile;
        if (download.onlyEeprom) return args;
        return args << "--flash" << download.app->flashFile;
    }

    void downloadWhole(const Download& download);
    void expectRunning(const Download& download);
    void downloadAndCut(const Download& download);
    void sendAFileWithoutData();
    const App* whatRuns(bool restartSeen);
    void expectMarks(const Memory& memory, bool clear);
    std::size_t cutsTold();
    std::string sinceLastCut();

    const QString firmware = QStringLiteral(KORVEL_FIRMWARE_DIR "/korvel-boot-standard-") +
                             QString::number(baud()) + ".hex";
    std::uint64_t seed_ = 0;
    std::mt19937_64 random_;
    QTemporaryDir dir_;
    std::vector<App> apps_;
    Bytes bootloader_;
    std::optional<RunningSim> board_;
    Memory memory_;                // as the last outcome left it
    const App* running_ = nullptr; // the complete application in flash
    bool cutPending_ = false;      // asked for, waiting for a write to come
    std::map<Download, qint64> downloadMs_; // how long each took
    int cuts_ = 0;
    std::map<std::string, int> outcomes_;
    Caught caught_;
};

// A download without a cut: it succeeds, and the application it put in runs.
void PowerCuts::downloadWhole(const Download& download) {
    QElapsedTimer took;
    took.start();
    const LoadResult result = runLoad(loadArgs(download));
    downloadMs_[download] = took.elapsed();
    ASSERT_EQ(result.exitStatus, 0) << result.output;
    expectRunning(download);
}

// A greeting after the one seen: 100 ms of the chip's clock since the
// application started, by when the board's memory files have caught up with
// the download that put it in.
void greetsAgain(Terminal& terminal, const App& app) {
    const std::string received = terminal.readUntil(app.greeting);
    ASSERT_NE(received.find(app.greeting), std::string::npos) << received;
}

// The application runs, and memory holds what the download wrote over what was there.
void PowerCuts::expectRunning(const Download& download) {
    {
        Terminal terminal(board_->device(), baud());
        ASSERT_NO_FATAL_FAILURE(greetsAgain(terminal, *download.app));
        ASSERT_NO_FATAL_FAILURE(greetsAgain(terminal, *download.app));
    }
    const Memory now = memory();
    expectSame(now, written(memory_, download));
    memory_ = now;
    running_ = download.app;
}

// What the board has told since the last cut, the cut first.
std::string PowerCuts::sinceLastCut() {
    const std::string& told = board_->errors();
    return told.substr(std::min(told.rfind("power cut at"), told.size()));
}

std::size_t PowerCuts::cutsTold() {
    return occurrences(board_->errors(), "power cut at");
}

// What runs once the chip has come up again: the application whose greeting
// comes, or none when no greeting comes for 1.5 s of the chip's clock and the
// bootloader then answers a ready request.
const App* PowerCuts::whatRuns(bool restartSeen) {
    Terminal terminal(board_->device(), baud());
    std::vector<std::string> greetings;
    for (const App& app : apps_)
        greetings.push_back(app.greeting);
    const auto greeted = [&](const std::string& seen) -> const App* {
        for (const App& app : apps_)
            if (seen.find(app.greeting) != std::string::npos) return &app;
        return nullptr;
    };
    // What the host sends while the chip is off or starting is lost: the time
    // counts from its announcement (which korvel-load may have taken).
    if (!restartSeen) {
        auto texts = greetings;
        texts.push_back("^");
        if (const App* app = greeted(terminal.readUntilAny(texts))) {
            // korvel-load may have put it in after a cut in the handshake.
            greetsAgain(terminal, *app);
            return app;
        }
    }
    terminal.send(pastTheApplicationsStart(baud()) + readyRequest);
    auto texts = greetings;
    texts.push_back(readyReply);
    const std::string seen = terminal.readUntilAny(texts);
    if (const App* app = greeted(seen)) return app;
    EXPECT_NE(seen.find(readyReply), std::string::npos)
        << "neither an application nor the bootloader answered: " << seen
        << "\nkorvel-board said: " << sinceLastCut();
    return nullptr;
}

// A download with a power cut at a random instant of it (or, inside writes,
// a cut still waiting for one): what runs afterwards and what memory holds.
void PowerCuts::downloadAndCut(const Download& download) {
    QProcess load;
    load.setProcessEnvironment(loaderEnvironment());
    load.start(programPath("korvel-load"), loadArgs(download));
    ASSERT_TRUE(load.waitForStarted(patienceMs));
    load.closeWriteChannel();
    std::string output;
    if (!cutPending_) {
        const auto it = downloadMs_.find(download);
        const qint64 duration = it != downloadMs_.end() ? it->second : 800;
        QElapsedTimer since;
        since.start();
        // Any instant of the download, or now and then just after it. Inside
        // writes, the next write after the instant takes the cut: instants of
        // the transfer, not of the handshake before it, spread the cuts over
        // the pages.
        qint64 span = duration + duration / 10;
        if (GetParam().inWrites && waitForOutput(load, output, "Sending "))
            span = (duration - since.elapsed()) * 9 / 10;
        const auto instant = random_() % static_cast<std::uint64_t>(std::max<qint64>(span, 1));
        load.waitForFinished(static_cast<int>(instant));
        ::kill(static_cast<pid_t>(board_->processId()), SIGUSR2);
        cutPending_ = true;
    }
    ASSERT_TRUE(load.state() == QProcess::NotRunning || load.waitForFinished(patienceMs));
    const int status = load.exitCode();
    output += load.readAllStandardError().toStdString();
    if (status != 0) {
        EXPECT_EQ(output.find("successfully"), std::string::npos) << output;
    }

    // A cut at a random instant comes within a millisecond of the chip's
    // clock; one inside writes waits for the next write, perhaps the next
    // download's.
    if (!GetParam().inWrites) board_->errors("power cut at", cuts_ + 1, patienceMs);
    if (cutsTold() == static_cast<std::size_t>(cuts_)) {
        ASSERT_EQ(status, 0) << output;
        ASSERT_NO_FATAL_FAILURE(expectRunning(download));
        return;
    }
    cutPending_ = false;
    ++cuts_;
    const std::string cut = sinceLastCut().substr(0, sinceLastCut().find('\n'));
    SCOPED_TRACE("cut " + std::to_string(cuts_) +
                 ", KORVEL_POWER_CUT_SEED=" + std::to_string(seed_) + ", application " +
                 download.app->name + (download.withEeprom ? " with EEPROM" : "") + ": " + cut);
    caught_.pageErases += cut.find("a page erase") != std::string::npos;
    caught_.pageWrites += cut.find("a page write") != std::string::npos;
    caught_.eepromWrites += cut.find("an EEPROM write") != std::string::npos;
    caught_.nothing += cut.find("nothing was being written") != std::string::npos;
    caught_.markWrites += cut.find(" at 0x7F80") != std::string::npos;

    const bool restartSeen = output.find("The target restarted ") != std::string::npos;
    const App* runs = whatRuns(restartSeen);
    const Memory now = memory();
    ASSERT_EQ(now.flash.size(), flashSize);
    EXPECT_EQ(firstDifference({now.flash.begin() + bootStart, now.flash.begin() + markPage},
                              {bootloader_.begin() + bootStart, bootloader_.begin() + markPage}),
              "none")
        << "the bootloader changed";
    expectMarks(now, runs != nullptr);
    if (status == 0) {
        EXPECT_EQ(runs, download.app) << "a success leaves the new application";
    }
    // An EEPROM file alone goes onto the application that runs: it runs
    // afterwards with its old EEPROM or its new one.
    const bool oldEeprom = download.onlyEeprom && now.eeprom == memory_.eeprom;
    if (runs == download.app && !oldEeprom) {
        expectSame(now, written(memory_, download));
        ++outcomes_[download.onlyEeprom ? "new EEPROM" : "new application"];
    } else if (runs && runs == running_) {
        Memory old = memory_;
        old.flash[markPage] = now.flash[markPage];
        old.flash[markPage + 1] = now.flash[markPage + 1];
        expectSame(now, old);
        ++outcomes_[download.onlyEeprom ? "old EEPROM" : "old application"];
    } else {
        EXPECT_EQ(runs, nullptr) << "another application runs: " << runs->greeting;
        ++outcomes_["bootloader waiting"];
    }
    memory_ = now;
    running_ = runs;
    if (random_() % 4 == 0) {
        ASSERT_NO_FATAL_FAILURE(sendAFileWithoutData());
    }
    // The next download succeeds whatever the cut left: where the cut may
    // have left the EEPROM half written, it takes an EEPROM file too.
    Download next = pick(false);
    if (!runs && (download.withEeprom || download.onlyEeprom)) next.withEeprom = true;
    ASSERT_NO_FATAL_FAILURE(downloadWhole(next));
}

// Each mark's byte is 0xFF while it is clear; a complete application runs
// only with both clear. (A chip that waits may have them either way: a cut
// in the first page erase after the mark leaves word 0 erased.)
void PowerCuts::expectMarks(const Memory& memory, bool clear) {
    if (!clear) return;
    EXPECT_EQ(memory.flash[markPage], 0xFF) << "an application runs with its flash marked";
    EXPECT_EQ(memory.flash[markPage + 1], 0xFF) << "an application runs with its EEPROM marked";
}

// A flash file holding only the end-of-file record (an empty .eep taken for
// the application): it completes nothing, so a chip that waits goes on
// waiting and korvel-load fails; a complete application goes on running.
void PowerCuts::sendAFileWithoutData() {
    writeFile(path("no-data.hex"), ":00000001FF\r\n");
    const LoadResult result = runLoad(lineArgs() << "--no-hex-check"
                                                 << "--flash" << path("no-data.hex"));
    EXPECT_EQ(result.exitStatus, running_ ? 0 : 5) << result.output;
    EXPECT_EQ(whatRuns(!running_), running_) << "a file without data made a difference";
    ++outcomes_[running_ ? "file without data, application running" : "file without data, waiting"];
    const Memory now = memory();
    expectSame(now, memory_);
}

TEST_P(PowerCuts, LeaveTheOldApplicationTheNewOneOrTheBootloaderWaiting) {
    std::cout << "power cuts, " << GetParam().name << ": KORVEL_POWER_CUT_SEED=" << seed_
              << " repeats the choices" << std::endl;
    ASSERT_NO_FATAL_FAILURE(downloadWhole(pick(false)));
    while (cuts_ < cutsPerShard && !HasFailure())
        downloadAndCut(pick(true));

    std::cout << "power cuts, " << GetParam().name << ": " << cuts_ << " cuts; the chip then ran";
    for (const auto& [outcome, count] : outcomes_)
        std::cout << ", " << outcome << " " << count;
    std::cout << "; under way: page erase " << caught_.pageErases << ", page write "
              << caught_.pageWrites << " (of these erases and writes, " << caught_.markWrites
              << " in the marks' page), EEPROM write " << caught_.eepromWrites << ", nothing "
              << caught_.nothing << std::endl;
    EXPECT_EQ(board_->stop(), 0) << "characters lost? " << board_->errors();
}

const Shard shards[] = {
    {"InWrites1", 1, true},
    {"AtRandom1", 2, false},
    {"InWrites2", 3, true},
    {"AtRandom2", 4, false},
    {"InWritesAt1000000", 5, true, 1000000},
    {"AtRandom3", 6, false},
};

static_assert(KORVEL_POWER_CUT_SHARDS <= std::size(shards));
INSTANTIATE_TEST_SUITE_P(Board, PowerCuts,
                         ::testing::ValuesIn(shards, shards + KORVEL_POWER_CUT_SHARDS),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
