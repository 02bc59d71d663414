// Power cuts at random instants of downloads into our bootloader on
// korvel-board (the 115200 image, --speed max): applications of 1, 4 and
// 12 KiB that greet with their own names (the example application brought to
// size by tests/fixtures/avr/sized-table.c) replace one another, some with
// an EEPROM file first. After every cut the chip runs the complete old
// application, the complete new one, or waits in the bootloader without
// limit; and the next download succeeds. Flash and
// EEPROM are compared byte for byte with what each outcome must leave.
//
// The choices (applications, EEPROM files, instants, and what the board leaves
// to chance) come from one seed, printed, and taken from KORVEL_POWER_CUT_SEED
// when it is set. The instants are wall-clock moments of a download at full
// speed, so a seed repeats the run closely but not to the cycle: a failure
// names the board's own account of the cut (the chip's clock, what was being
// written).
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
// The bootloader's own EEPROM byte: 0xFF once a download is complete.
constexpr std::size_t markAddress = eepromSize - 1;
constexpr int cutsPerShard = KORVEL_POWER_CUTS_PER_SHARD;
const std::string readyRequest = "@&$";
const std::string readyReply = "V1.3!";
// Characters nobody answers, one frame apart on the line: 18,000 take 1.53 s
// of the chip's clock (85 us each at the 115200 image's 117,647 baud), well
// over the 1.05 s after which the bootloader starts an application.
const std::string filler(18000, '.');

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
    const auto decoded = korvel::sim::decodeIntelHexFile(hexFile.toStdString());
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
    bool withEeprom; // an EEPROM file first, then the flash file
};

// What a complete download leaves: bytes the files do not name keep theirs.
Memory written(Memory memory, const Download& download) {
    paste(memory.flash, download.app->flash);
    if (download.withEeprom) paste(memory.eeprom, download.app->eeprom);
    memory.eeprom[markAddress] = 0xFF;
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
            app.flashFile = QStringLiteral(KORVEL_CHIP_PROBE_DIR "/sized-app-") + name + ".hex";
            app.flash = imageOf(app.flashFile);
            const HexFixture eeprom = HexFixture::make(48, static_cast<unsigned>(kib));
            app.eepromFile = dir_.path() + "/" + name + ".eep";
            writeFile(app.eepromFile, eeprom.text("\r\n"));
            app.eeprom = eeprom.image;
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

    Memory memory() const { return {readImage(path("flash.bin")), readImage(path("eeprom.bin"))}; }

    // Another application than the one that runs, with or without EEPROM.
    // The smaller the more often: the cost of a download is its length.
    Download pick() {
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
        QStringList args = {"--port", board_->device(),  "--baud",
                            "115200", "--on-line-error", "stop"};
        if (download.withEeprom) args << "--eeprom" << download.app->eepromFile;
        return args << "--flash" << download.app->flashFile;
    }

    void downloadWhole(const Download& download);
    void expectRunning(const Download& download);
    void downloadAndCut(const Download& download);
    const App* whatRuns(bool restartSeen);
    std::size_t cutsTold();
    std::string sinceLastCut();

    const QString firmware = QStringLiteral(KORVEL_FIRMWARE_DIR "/korvel-boot-standard-115200.hex");
    std::uint64_t seed_ = 0;
    std::mt19937_64 random_;
    QTemporaryDir dir_;
    std::vector<App> apps_;
    Bytes bootloader_;
    std::optional<RunningSim> board_;
    Memory memory_;                // as the last outcome left it
    const App* running_ = nullptr; // the complete application in flash
    bool cutPending_ = false;      // asked for, waiting for a write to come
    std::map<std::pair<const App*, bool>, qint64> downloadMs_; // how long each took
    int cuts_ = 0;
    std::map<std::string, int> outcomes_;
    Caught caught_;
};

// A download without a cut: it succeeds, and the application it put in runs.
void PowerCuts::downloadWhole(const Download& download) {
    QElapsedTimer took;
    took.start();
    const LoadResult result = runLoad(loadArgs(download));
    downloadMs_[{download.app, download.withEeprom}] = took.elapsed();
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
        Terminal terminal(board_->device());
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
    Terminal terminal(board_->device());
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
    terminal.send(filler + readyRequest);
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
        const auto it = downloadMs_.find({download.app, download.withEeprom});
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

    const bool restartSeen = output.find("The target restarted ") != std::string::npos;
    const App* runs = whatRuns(restartSeen);
    const Memory now = memory();
    ASSERT_EQ(now.flash.size(), flashSize);
    EXPECT_EQ(firstDifference({now.flash.begin() + bootStart, now.flash.end()},
                              {bootloader_.begin() + bootStart, bootloader_.end()}),
              "none")
        << "the bootloader changed";
    if (status == 0) {
        EXPECT_EQ(runs, download.app) << "a success leaves the new application";
    }
    if (runs == download.app) {
        expectSame(now, written(memory_, download));
        ++outcomes_["new application"];
    } else if (runs && runs == running_) {
        expectSame(now, memory_);
        ++outcomes_["old application"];
    } else {
        EXPECT_EQ(runs, nullptr) << "another application runs: " << runs->greeting;
        ++outcomes_["bootloader waiting"];
    }
    memory_ = now;
    running_ = runs;
    // The next download succeeds whatever the cut left.
    ASSERT_NO_FATAL_FAILURE(downloadWhole(pick()));
}

TEST_P(PowerCuts, LeaveTheOldApplicationTheNewOneOrTheBootloaderWaiting) {
    std::cout << "power cuts, " << GetParam().name << ": KORVEL_POWER_CUT_SEED=" << seed_
              << " repeats the choices" << std::endl;
    ASSERT_NO_FATAL_FAILURE(downloadWhole(pick()));
    while (cuts_ < cutsPerShard && !HasFailure())
        downloadAndCut(pick());

    std::cout << "power cuts, " << GetParam().name << ": " << cuts_ << " cuts; the chip then ran";
    for (const auto& [outcome, count] : outcomes_)
        std::cout << ", " << outcome << " " << count;
    std::cout << "; under way: page erase " << caught_.pageErases << ", page write "
              << caught_.pageWrites << ", EEPROM write " << caught_.eepromWrites << ", nothing "
              << caught_.nothing << std::endl;
    EXPECT_EQ(board_->stop(), 0) << "characters lost? " << board_->errors();
}

const Shard shards[] = {
    {"InWrites1", 1, true},  {"AtRandom1", 2, false}, {"InWrites2", 3, true},
    {"AtRandom2", 4, false}, {"InWrites3", 5, true},  {"AtRandom3", 6, false},
};

static_assert(KORVEL_POWER_CUT_SHARDS <= std::size(shards));
INSTANTIATE_TEST_SUITE_P(Board, PowerCuts,
                         ::testing::ValuesIn(shards, shards + KORVEL_POWER_CUT_SHARDS),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
