/*
 * Tests a simulated bootloader target by feeding it bytes at chosen instants of a made-up clock
 * and checking the characters it sends back. Harness pairs each receive or advance with
 * takeDueOutput at the same instant, so only output due by then is returned; Bootloader first
 * performs the application's jump so that record tests start inside a session. Table-driven suites
 * cover the handshake by target kind and start state, the verdict character given to each record,
 * where data lands in flash and EEPROM, and faults keyed to a record's number. Separate tests
 * cover restart and stall timers and answers paced at the configured baud.
 */
#include "SimTarget.h"

#include "Noise.h"
#include "HexRecords.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace korvel::sim {
namespace {

using namespace std::chrono_literals;
using hex::MemoryImage;
using korvel::testing::dataRecord;
using korvel::testing::endOfFileRecord;
using korvel::testing::hexRecord;
using Bytes = std::vector<std::uint8_t>;

// Drives the target with made-up time: bytes arrive at `now`, and whatever the
// target has to say by then comes back.
struct Harness {
    // The config is moved into the target; a default SimConfig is a Standard target in its
    // application with version 1.3, as the Bootloader fixture's expected answer shows.
    explicit Harness(SimConfig config = {}) : target(std::move(config)) {}

    // Time does not move here, so the result is only what is due at the arrival instant; with the
    // default config, answers are due at once, which is why most tests read a verdict straight
    // from send.
    std::string send(std::string_view bytes) {
        target.receive(bytes, now);
        return target.takeDueOutput(now);
    }
    // The clock moves first and advance runs before collecting, so restart timers, record stall
    // timeouts and paced characters that fall due within the wait are included; wait(0ns) only
    // collects what is already queued, such as an announcement.
    std::string wait(SimDuration duration) {
        now += duration;
        target.advance(now);
        return target.takeDueOutput(now);
    }

    // Deadlines are checked against now plus a duration, never against an absolute time, so only
    // the offset between instants matters.
    SimTime now = SimTime{} + 1h;
    SimTarget target;
};

// A target that has already jumped from the application into its bootloader.
struct Bootloader : Harness {
    explicit Bootloader(SimConfig config = {}) : Harness(std::move(config)) {
        // The check runs inside the constructor, so every test built on Bootloader also fails here
        // if the default handshake changes.
        EXPECT_EQ(send("$@&$"), "^V1.3!");
    }
};

// Keys are record numbers counted from 1 across all files of the target, with a resend of the same
// record counted once.
SimConfig withFaults(std::map<std::uint64_t, FaultKind> faults) {
    SimConfig config;
    config.faults = std::move(faults);
    return config;
}

// ---- handshake -------------------------------------------------------------

struct HandshakeCase {
    // Used both as the instance's test name and, through PrintTo, as its printed form.
    const char* name;
    TargetKind kind;
    StartState start;
    const char* version;
    // Sent as a single write; answer is everything that write produces at that same instant.
    const char* input;
    const char* answer;
};

// Found by googletest through argument lookup, so failure output shows only the case name instead
// of a byte dump of the struct.
void PrintTo(const HandshakeCase& c, std::ostream* out) {
    *out << c.name;
}

class Handshake : public ::testing::TestWithParam<HandshakeCase> {};

TEST_P(Handshake, AnswersAsTheChosenTarget) {
    const auto& c = GetParam();
    SimConfig config;
    config.kind = c.kind;
    config.start = c.start;
    config.version = c.version;
    Harness harness(config);
    EXPECT_EQ(harness.send(c.input), c.answer);
}

// A "$" makes the application jump and answer "^", after which "@&$" asks for the version:
// Standard wraps it as "V1.3!" and Package as "P2.0)" after "(". In ApplicationWaitsForTheJump,
// "@&*!:00" is ignored until the "$". In InterruptedRequestStartsOver, the "x" breaks "@&" so only
// the last "@&$" is answered.
INSTANTIATE_TEST_SUITE_P(
    Table, Handshake,
    ::testing::Values(HandshakeCase{"JumpStandard", TargetKind::Standard, StartState::Application,
                                    "1.3", "$@&$", "^V1.3!"},
                      HandshakeCase{"JumpPackage", TargetKind::Package, StartState::Application,
                                    "2.0", "$@&$", "(P2.0)"},
                      HandshakeCase{"VersionSentAsGiven", TargetKind::Standard,
                                    StartState::Application, "1.28 beta", "$@&$", "^V1.28 beta!"},
                      HandshakeCase{"ApplicationIgnoresAllButTheJump", TargetKind::Standard,
                                    StartState::Application, "1.3", "@&*!:00000001FF", ""},
                      HandshakeCase{"ApplicationWaitsForTheJump", TargetKind::Standard,
                                    StartState::Application, "1.3", "@&*!:00$@&$", "^V1.3!"},
                      HandshakeCase{"BootloaderIgnoresRepeatedJumps", TargetKind::Standard,
                                    StartState::Application, "1.3", "$$$", "^"},
                      HandshakeCase{"ResetBootloaderAnswersWithoutJump", TargetKind::Package,
                                    StartState::Reset, "1", "@&$", "P1)"},
                      HandshakeCase{"InterruptedRequestStartsOver", TargetKind::Standard,
                                    StartState::Reset, "1.3", "@@&x@&$", "V1.3!"}),
    [](const auto& info) { return std::string(info.param.name); });

// A Reset start in the bootloader stays silent until announce is called, then queues one "(" for
// the Package kind; a second announce adds nothing.
TEST(Announcement, AResetBootloaderAnnouncesItselfOnce) {
    SimConfig config;
    config.start = StartState::Reset;
    config.kind = TargetKind::Package;
    Harness harness(config);
    EXPECT_TRUE(harness.target.awaitingAnnouncement());
    EXPECT_EQ(harness.wait(1s), "");
    harness.target.announce(harness.now);
    EXPECT_FALSE(harness.target.awaitingAnnouncement());
    EXPECT_EQ(harness.wait(0ns), "(");
    harness.target.announce(harness.now);
    EXPECT_EQ(harness.wait(1s), "");
}

TEST(Announcement, TheApplicationNeverAnnounces) {
    Harness harness;
    EXPECT_FALSE(harness.target.awaitingAnnouncement());
    harness.target.announce(harness.now);
    EXPECT_EQ(harness.wait(1s), "");
}

// With noiseReady the jump still answers "^", but the version reply is replaced by at least two
// characters that Noise::isNoise accepts.
TEST(Announcement, NoiseCanReplaceTheReadyReply) {
    SimConfig config;
    config.noiseReady = true;
    Harness harness(config);
    const std::string answer = harness.send("$@&$");
    ASSERT_GE(answer.size(), 3u);
    EXPECT_EQ(answer[0], '^');
    EXPECT_TRUE(std::all_of(answer.begin() + 1, answer.end(), Noise::isNoise)) << answer;
}

// ---- an application that restarts into its bootloader ---------------------

SimConfig restartingIn(SimDuration restart) {
    SimConfig config;
    // The config keeps whole milliseconds, so durations shorter than 1 ms become zero.
    config.restartTime = std::chrono::duration_cast<std::chrono::milliseconds>(restart);
    return config;
}

TEST(Restart, TheJumpLosesTheRestOfItsWriteAndWhatComesWhileRestarting) {
    // Restart is 100 ms: the jump's "^" is immediate, and anything arriving before the bootloader
    // runs at exactly 100 ms is dropped, including the send at 99 ms.
    Harness harness(restartingIn(100ms));
    EXPECT_EQ(harness.send("$@&$"), "^"); // the ready request after the jump is lost
    EXPECT_EQ(harness.wait(60ms), "");
    EXPECT_EQ(harness.send("@&$"), ""); // still restarting: lost as well
    EXPECT_EQ(harness.wait(39ms), "");
    EXPECT_EQ(harness.send("@&$"), "");       // 1 ms before the bootloader runs
    EXPECT_EQ(harness.wait(1ms), "^");        // it announces itself; nothing else was kept
    EXPECT_EQ(harness.send("$@&$"), "V1.3!"); // the bootloader ignores the jump
    EXPECT_EQ(harness.send("$@&$"), "V1.3!");
}

TEST(Restart, WithoutRestartTimeOnlyTheRestOfTheWriteIsLost) {
    // A zero restart still drops the rest of the write, but the bootloader announces at once,
    // giving the jump's "^" followed by its own "^".
    Harness harness(restartingIn(0ms));
    EXPECT_EQ(harness.send("$@&$"), "^^");
    EXPECT_EQ(harness.send("@&$"), "V1.3!");
}

TEST(Restart, APackageApplicationRestartsToo) {
    // The Package application ignores "@&*", answers the "$" with "(", drops the trailing "@&$",
    // and announces "(" again once its 50 ms restart ends.
    SimConfig config = restartingIn(50ms);
    config.kind = TargetKind::Package;
    Harness harness(config);
    EXPECT_EQ(harness.send("@&*$@&$"), "("); // nothing before the jump means anything to it
    EXPECT_EQ(harness.wait(50ms), "(");
    EXPECT_EQ(harness.send("@&$"), "P1.3)");
}

TEST(Restart, AResetBootloaderHasNothingToRestart) {
    // A target that starts in its bootloader treats "$" as nothing and answers the request, so
    // restartTime plays no part.
    SimConfig config = restartingIn(100ms);
    config.start = StartState::Reset;
    Harness harness(config);
    EXPECT_EQ(harness.send("$@&$"), "V1.3!");
}

// ---- record verdicts -------------------------------------------------------

struct VerdictCase {
    const char* name;
    // A string rather than a literal because several cases are built by dataRecord or hexRecord.
    std::string record;
    const char* verdict;
};

// Prints the record text, which googletest shows for a failing instance.
void PrintTo(const VerdictCase& c, std::ostream* out) {
    *out << c.record;
}

class RecordVerdicts : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(RecordVerdicts, OneCharacterPerRecord) {
    SimConfig config;
    // With 0x10000 bytes the last address is 0xFFFF, so two bytes at 0xFFFE fit and two at 0xFFFF
    // run one past the end.
    config.flashSize = 0x10000;
    Bootloader target(config);
    EXPECT_EQ(target.send(GetParam().record), GetParam().verdict) << GetParam().record;
}

// "~" accepts a record, "-" rejects one that is malformed (checksum, digit, length byte, or a
// length the type does not allow), and "%" rejects a well-formed record that cannot be applied,
// such as an address past the flash or type 6. Hex digits are accepted in either case.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordVerdicts,
    ::testing::Values(VerdictCase{"Data", ":0300300002337A1E", "~"},
                      VerdictCase{"LowerCase", ":0300300002337a1e", "~"},
                      VerdictCase{"LastBytesOfFlash", dataRecord(0xFFFE, {1, 2}), "~"},
                      VerdictCase{"SegmentAddress", hexRecord(2, 0, {0x10, 0x00}), "~"},
                      VerdictCase{"LinearAddress", hexRecord(4, 0, {0x00, 0x01}), "~"},
                      VerdictCase{"StartSegment", ":0400000300001234B3", "~"},
                      VerdictCase{"StartLinear", ":0400000500001234B1", "~"},
                      VerdictCase{"BadChecksum", ":0300300002337A1F", "-"},
                      VerdictCase{"BadHexDigit", ":0300300002337G1E", "-"},
                      VerdictCase{"LengthTooShort", ":0200300002337A1E", "-"},
                      VerdictCase{"EndOfFileWithData", ":01000001AA54", "-"},
                      VerdictCase{"ShortAddressRecord", ":0100000200FD", "-"},
                      VerdictCase{"PastTheEndOfFlash", dataRecord(0xFFFF, {1, 2}), "%"},
                      VerdictCase{"UnsupportedType", ":00000006FA", "%"}),
    [](const auto& info) { return std::string(info.param.name); });

// The partial record arms a 100 ms stall deadline from its arrival; at 99 ms nothing happens, at
// 100 ms it is rejected, and no deadline remains afterwards.
TEST(Records, ARecordThatStopsShortIsRejectedAfterItStalls) {
    Bootloader target;
    EXPECT_EQ(target.send(":0300300002337A"), "");
    EXPECT_EQ(target.target.nextDeadline(), target.now + 100ms);
    EXPECT_EQ(target.wait(99ms), "");
    EXPECT_EQ(target.wait(1ms), "-");
    EXPECT_EQ(target.target.nextDeadline(), std::nullopt);
}

// A length byte of 04 makes the target expect more digits than arrive, so the record only ends by
// the stall timeout.
TEST(Records, ALongerLengthByteWaitsForDigitsThatNeverCome) {
    Bootloader target;
    EXPECT_EQ(target.send(":0400300002337A1E"), "");
    EXPECT_EQ(target.wait(100ms), "-");
}

TEST(Records, ANewRecordCutsAnIncompleteOneShort) {
    Bootloader target;
    // The ":" of the next record ends the incomplete one with "-" before the new record gets its
    // own "~"; in the second send, the line end ends it the same way.
    EXPECT_EQ(target.send(":0300" + dataRecord(0, {1})), "-~");
    EXPECT_EQ(target.send(":0300300002337A\r\n"), "-");
}

TEST(Records, LineEndsBetweenRecordsAreHarmless) {
    Bootloader target;
    // CR and LF around records produce no verdict, and the two data bytes land at 0 and 1.
    EXPECT_EQ(target.send(dataRecord(0, {1}) + "\r\n"), "~");
    EXPECT_EQ(target.send("\n" + dataRecord(1, {2}) + "\r"), "~");
    EXPECT_EQ(target.send(endOfFileRecord + "\r\n"), "@#");
    EXPECT_EQ(target.target.flash().toBinary(), (Bytes{1, 2}));
}

TEST(Records, HandshakeCharactersBetweenRecordsAreNoData) {
    Bootloader target;
    // Inside the bootloader, "$" is neither data nor a jump; a version request between records is
    // answered and the open file continues.
    EXPECT_EQ(target.send("$" + dataRecord(0, {1}) + "$"), "~");
    EXPECT_EQ(target.send("@&$"), "V1.3!");
    EXPECT_EQ(target.send(dataRecord(1, {2}) + endOfFileRecord), "~@#");
    EXPECT_EQ(target.target.flash().toBinary(), (Bytes{1, 2}));
}

// ---- memories and files ----------------------------------------------------

TEST(Memories, ExtendedAddressesLandAtTheirOffsets) {
    // A type 2 record sets base 0x1000 × 16 = 0x10000 and a type 4 record sets 0x0003 << 16 =
    // 0x30000, so 0x30000 + 0xFFFF = 0x3FFFF is the last byte of this 0x40000-byte flash.
    // Unwritten bytes inside the image read as MemoryImage::erased.
    SimConfig config;
    config.flashSize = 0x40000;
    Bootloader target(config);
    EXPECT_EQ(target.send(dataRecord(0x0004, {0x11})), "~");
    EXPECT_EQ(target.send(hexRecord(2, 0, {0x10, 0x00})), "~"); // base 0x10000
    EXPECT_EQ(target.send(dataRecord(0x0010, {0x22, 0x33})), "~");
    EXPECT_EQ(target.send(hexRecord(4, 0, {0x00, 0x03})), "~"); // base 0x30000
    EXPECT_EQ(target.send(dataRecord(0xFFFF, {0x44})), "~");
    EXPECT_EQ(target.send(dataRecord(0xFFFF, {0x44, 0x55})), "%"); // one past the end
    EXPECT_EQ(target.send(endOfFileRecord), "#");

    const MemoryImage& flash = target.target.flash();
    EXPECT_EQ(flash.at(0x4), 0x11);
    EXPECT_EQ(flash.at(0x10010), 0x22);
    EXPECT_EQ(flash.at(0x10011), 0x33);
    EXPECT_EQ(flash.at(0x3FFFF), 0x44);
    EXPECT_EQ(flash.size(), 0x40000u);
    EXPECT_EQ(flash.at(0x10012), MemoryImage::erased);
}

TEST(Memories, EachFileStartsAtBaseZero) {
    // The linear base from the first file does not carry into the second, so the data at offset 0
    // lands at address 0 and the flash holds just that byte.
    SimConfig config;
    config.flashSize = 0x20000;
    Bootloader target(config);
    EXPECT_EQ(target.send(hexRecord(4, 0, {0x00, 0x01}) + endOfFileRecord), "~@#");
    EXPECT_EQ(target.send(dataRecord(0, {7}) + endOfFileRecord), "~@#");
    EXPECT_EQ(target.target.flash().toBinary(), Bytes{7});
}

TEST(Memories, EepromThenFlash) {
    // "*!" routes the next file to EEPROM, which holds 4096 bytes (last address 0x0FFF), and with
    // exitAfterEof the session finishes only after the flash file that follows. takeImagesChanged
    // reports a change once and then clears it. An image's size is its highest written address
    // plus one, so writing 0x1000 gives 0x1001.
    SimConfig config;
    config.exitAfterEof = true;
    Bootloader target(config);
    EXPECT_EQ(target.send("*!" + dataRecord(0, {0xE1, 0xE2})), "~");
    EXPECT_EQ(target.send(dataRecord(0x0FFF, {0xE3})), "~");
    EXPECT_EQ(target.send(dataRecord(0x1000, {0xE4})), "%"); // EEPROM holds 4096 bytes
    EXPECT_EQ(target.send(endOfFileRecord), "#");
    EXPECT_FALSE(target.target.finished());
    EXPECT_TRUE(target.target.takeImagesChanged());
    EXPECT_FALSE(target.target.takeImagesChanged());

    EXPECT_EQ(target.send(dataRecord(0x1000, {0xF1})), "~"); // flash now, which is larger
    EXPECT_EQ(target.send(endOfFileRecord), "@#");
    EXPECT_TRUE(target.target.finished());
    EXPECT_TRUE(target.target.takeImagesChanged());

    EXPECT_EQ(target.target.eeprom().size(), 0x1000u);
    EXPECT_EQ(target.target.eeprom().at(1), 0xE2);
    EXPECT_EQ(target.target.flash().size(), 0x1001u);
    EXPECT_EQ(target.target.flash().at(0x1000), 0xF1);
}

TEST(Memories, EepromAloneEndsTheSession) {
    // "*" followed by "!", even across reads, means an EEPROM file and then a flash file,
    // finishing after the second. "*" alone means only an EEPROM file, finishing after it and
    // leaving flash empty. A finished target answers nothing.
    SimConfig config;
    config.exitAfterEof = true;
    Bootloader target(config);
    EXPECT_EQ(target.send("*"), "");
    EXPECT_EQ(target.send("!"), ""); // a "!" after "*" in a later read still counts
    EXPECT_EQ(target.send(dataRecord(0, {1}) + endOfFileRecord), "~@#");
    EXPECT_FALSE(target.target.finished());
    EXPECT_EQ(target.send(dataRecord(0, {2}) + endOfFileRecord), "~@#");
    EXPECT_TRUE(target.target.finished());
    EXPECT_EQ(target.send("@&$"), ""); // finished: nothing more is answered

    Bootloader alone(config);
    EXPECT_EQ(alone.send("*" + dataRecord(0, {1}) + endOfFileRecord), "~@#");
    EXPECT_TRUE(alone.target.finished());
    EXPECT_EQ(alone.target.eeprom().toBinary(), Bytes{1});
    EXPECT_TRUE(alone.target.flash().empty());
}

TEST(Memories, ACorrectedLineIsARecordOfItsOwn) {
    // The corrected line has different content from the rejected one, so it counts as a new record
    // rather than a resend; the file ends with "#" alone, while a clean file in a new session ends
    // with "@#".
    Bootloader target;
    EXPECT_EQ(target.send(":0300300002337A1F"), "-");
    EXPECT_EQ(target.send(":0300300002337A1E"), "~");
    EXPECT_EQ(target.send(endOfFileRecord), "#");

    EXPECT_EQ(target.send("@&$"), "V1.3!"); // a new session starts a clean file
    EXPECT_EQ(target.send(":0300300002337A1E" + endOfFileRecord), "~@#");
}

// ---- faults ----------------------------------------------------------------

struct FaultCase {
    const char* name;
    FaultKind kind;
    // Fields from here on state what the host sees, while flash is the expected image; 0xFF is the
    // erased value left where record 2 was never written.
    const char* first; // answer to the first send of the faulty record
    const char* again; // answer to the host's resend
    const char* endOfFile;
    Bytes flash;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class Faults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(Faults, StrikeTheirRecord) {
    const auto& c = GetParam();
    // Record 2 carries the fault; the identical resend shows whether the fault repeats, as a
    // Checksum fault does, or strikes only once, as Write and Silent faults do.
    Bootloader target(withFaults({{2, c.kind}}));
    EXPECT_EQ(target.send(dataRecord(0, {1})), "~");
    EXPECT_EQ(target.send(dataRecord(1, {2})), c.first);
    EXPECT_EQ(target.send(dataRecord(1, {2})), c.again);
    EXPECT_EQ(target.send(dataRecord(2, {3})), "~");
    EXPECT_EQ(target.send(endOfFileRecord), c.endOfFile);
    EXPECT_EQ(target.target.flash().toBinary(), c.flash);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Faults,
    ::testing::Values(FaultCase{"Checksum", FaultKind::Checksum, "-", "-", "#", {1, 0xFF, 3}},
                      FaultCase{"Write", FaultKind::Write, "%", "~", "@#", {1, 2, 3}},
                      FaultCase{"Silent", FaultKind::Silent, "", "~", "@#", {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Faults, GarbageIsNeverAMarker) {
    // A Garbage fault replaces the verdict with at least two noise characters; the resend is
    // judged normally. The loop checks that no protocol character, digit, line end, or XON/XOFF
    // byte counts as noise.
    Bootloader target(withFaults({{1, FaultKind::Garbage}}));
    const std::string answer = target.send(dataRecord(0, {1}));
    EXPECT_GE(answer.size(), 2u);
    EXPECT_TRUE(std::all_of(answer.begin(), answer.end(), Noise::isNoise)) << answer;
    EXPECT_EQ(target.send(dataRecord(0, {1})), "~");
    for (const char c : std::string_view("@&$?!^(~%#-*):VP0123456789\r\n\x11\x13"))
        EXPECT_FALSE(Noise::isNoise(c)) << int(c);
}

TEST(Faults, ABurstIsAMegabyteOfNoiseAndTheResendIsJudged) {
    // The whole answer is burstSize noise characters, and the resend gets a plain verdict.
    Bootloader target(withFaults({{1, FaultKind::Burst}}));
    const std::string answer = target.send(dataRecord(0, {1}));
    EXPECT_EQ(answer.size(), burstSize);
    EXPECT_TRUE(std::all_of(answer.begin(), answer.end(), Noise::isNoise));
    EXPECT_EQ(target.send(dataRecord(0, {1})), "~");
}

TEST(Faults, NoiseAfterEveryVerdictLeavesTheVerdictFirst) {
    SimConfig config;
    config.noiseAfterVerdicts = true;
    // Each verdict, including "@#" for the end of file, comes first, followed by at least two
    // noise characters.
    Bootloader target(config);
    for (const auto& record : {dataRecord(0, {1}), std::string(endOfFileRecord)}) {
        const std::string answer = target.send(record);
        const std::string verdict = record == endOfFileRecord ? "@#" : "~";
        ASSERT_EQ(answer.substr(0, verdict.size()), verdict);
        const std::string noise = answer.substr(verdict.size());
        EXPECT_GE(noise.size(), 2u);
        EXPECT_TRUE(std::all_of(noise.begin(), noise.end(), Noise::isNoise)) << answer;
    }
}

TEST(Faults, VanishTakesTheDeviceWhenItsRecordArrives) {
    // From record 2 on, nothing is answered, including the end-of-file record in the same write,
    // and vanished reports the loss.
    Bootloader target(withFaults({{2, FaultKind::Vanish}}));
    EXPECT_EQ(target.send(dataRecord(0, {1})), "~");
    EXPECT_FALSE(target.target.vanished());
    EXPECT_EQ(target.send(dataRecord(1, {2}) + endOfFileRecord), "");
    EXPECT_TRUE(target.target.vanished());
}

TEST(Faults, AResetAnnouncesTheBootloaderAndForgetsTheSession) {
    // The Reset fault on record 2 answers "^" instead of a verdict; the EEPROM byte already
    // written stays, and the next session writes flash without a fresh "*!".
    Bootloader target(withFaults({{2, FaultKind::Reset}}));
    EXPECT_EQ(target.send("*!"), "");
    EXPECT_EQ(target.send(dataRecord(0, {1})), "~");
    EXPECT_EQ(target.send(dataRecord(1, {2})), "^"); // instead of a verdict
    EXPECT_EQ(target.send("@&$"), "V1.3!");          // a new session, in flash
    EXPECT_EQ(target.send(dataRecord(0, {7})), "~");
    EXPECT_EQ(target.send(endOfFileRecord), "@#");
    EXPECT_EQ(target.target.eeprom().toBinary(), Bytes{1}); // what was written stays
    EXPECT_EQ(target.target.flash().toBinary(), Bytes{7});
}

TEST(Greeting, FollowsTheEndOfTheSessionsLastFileInTheSameAnswer) {
    SimConfig config;
    // The greeting follows only the "@#" of the session's last file; the EEPROM file's end gets
    // none because a flash file follows.
    config.greeting = "Hi -%";
    Bootloader target(config);
    EXPECT_EQ(target.send("*!"), "");
    EXPECT_EQ(target.send(endOfFileRecord), "@#"); // the flash file follows: no application yet
    EXPECT_EQ(target.send(endOfFileRecord), "@#Hi -%");
}

TEST(Faults, RecordsAreCountedAcrossFilesWithResendsOnce) {
    // The EEPROM end-of-file record is record 2, so fault 3 strikes the first flash record.
    Bootloader target(withFaults({{1, FaultKind::Checksum}, {3, FaultKind::Write}}));
    EXPECT_EQ(target.send("*!"), "");
    EXPECT_EQ(target.send(dataRecord(0, {1})), "-"); // record 1
    EXPECT_EQ(target.send(dataRecord(0, {1})), "-"); // record 1 again
    EXPECT_EQ(target.send(endOfFileRecord), "#");    // record 2
    EXPECT_EQ(target.send(dataRecord(0, {1})), "%"); // record 3, in flash
    EXPECT_EQ(target.send(dataRecord(1, {2})), "~"); // record 4
    EXPECT_EQ(target.send(endOfFileRecord), "#");
}

TEST(Faults, AFaultOnTheEndOfFileRecordKeepsTheFileOpen) {
    // A checksum fault on the end-of-file record rejects it, so the file is not closed and no
    // image change is reported.
    Bootloader target(withFaults({{2, FaultKind::Checksum}}));
    EXPECT_EQ(target.send(dataRecord(0, {1})), "~");
    EXPECT_EQ(target.send(endOfFileRecord), "-");
    EXPECT_FALSE(target.target.takeImagesChanged());
}

// ---- pacing ----------------------------------------------------------------

TEST(Pacing, AnswersLeaveAsALineAtTheRateWouldCarryThem) {
    SimConfig config;
    // At 1000 baud, the "$" takes 10 ms to arrive and the "^" 10 ms to leave, so the first
    // deadline is 20 ms. The 11-character end-of-file record needs 110 ms to arrive plus 10 ms for
    // "@", giving 120 ms, with "#" 10 ms later.
    config.baud = 1000; // 10 ms a character
    Harness harness(config);
    const SimTime start = harness.now;
    EXPECT_EQ(harness.send("$@&$"), "");
    EXPECT_EQ(harness.target.nextDeadline(), start + 20ms);
    EXPECT_EQ(harness.wait(19ms), "");
    EXPECT_EQ(harness.wait(1ms), "^");    // "$" and "^" crossed
    EXPECT_EQ(harness.wait(20ms), "V");   // "@&$" and "V"
    EXPECT_EQ(harness.wait(39ms), "1.3"); // one character each 10 ms
    EXPECT_EQ(harness.wait(1ms), "!");

    const SimTime record = harness.now;
    EXPECT_EQ(harness.send(endOfFileRecord), ""); // 11 characters
    EXPECT_EQ(harness.target.nextDeadline(), record + 120ms);
    EXPECT_EQ(harness.wait(120ms), "@");
    EXPECT_EQ(harness.wait(10ms), "#");
    EXPECT_FALSE(harness.target.hasPendingOutput());
}

TEST(Pacing, TheRecordTimeCountsFromItsFirstByte) {
    // The 13-character record is timed from its first byte: 130 ms to arrive plus 10 ms for the
    // verdict makes 140 ms, regardless of the 50 ms pause between the two writes.
    SimConfig config;
    config.baud = 1000;
    config.start = StartState::Reset;
    Harness harness(config);
    const SimTime first = harness.now;
    const std::string record = dataRecord(0, {1}); // 13 characters
    EXPECT_EQ(harness.send(record.substr(0, 5)), "");
    EXPECT_EQ(harness.wait(50ms), "");
    EXPECT_EQ(harness.send(record.substr(5)), "");
    EXPECT_EQ(harness.target.nextDeadline(), first + 140ms);
}

} // namespace
} // namespace korvel::sim
