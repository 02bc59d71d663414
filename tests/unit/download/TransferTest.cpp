/*
 * Runs whole downloads through the rig to pin down the transfer stage: what goes on the wire and
 * in which order, and how lines are counted and numbered. It also covers how each bootloader
 * reply, silence or late answer leads to a resend, a question or an outcome. Restarts, cancels,
 * unreadable files and failing ports each end a download in their own way. Tests build files with
 * hexFile and script replies through the target's verdict callback.
 */
#include "Rig.h"
#include "Texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace korvel::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Splits only at CR LF and drops whatever follows the last one, so hexFile output, which ends in
// CR LF, gives exactly its records.
std::vector<std::string> linesOf(const std::string& file) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = file.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(file.substr(start, end - start));
    return lines;
}

TEST(Transfer, FlashFileGoesOutLineByLineWithoutTerminators) {
    FileRig rig;
    const std::string file = hexFile(3);
    rig.flash(file);
    // Counting open descriptors before and after shows the data file is closed again.
    const int filesBefore = openFileCount();
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Succeeded);
    EXPECT_EQ(openFileCount(), filesBefore);
    EXPECT_EQ(rig.lineWrites(), linesOf(file));
    EXPECT_EQ(rig.wire().find('\r'), std::string::npos);
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::flashSuccess});
    EXPECT_THAT(rig.view.log, Contains("status: Opening the file " +
                                       rig.view.fields[FileField::Application] + "."));
    EXPECT_THAT(rig.view.log, Contains("status: Sending FLASH File - lines remaining "));
    EXPECT_THAT(rig.view.log, Contains("count: 3")); // four lines, counted from one less
    // The count reaches 0 on the last line, and two log entries follow it.
    EXPECT_EQ(rig.view.log[rig.view.log.size() - 3], "count: 0");
    EXPECT_EQ(rig.view.log.back(), "idle");
    EXPECT_FALSE(rig.view.refreshing);
    EXPECT_FALSE(rig.link.isOpen());
}

TEST(Transfer, WhatIsSentAndWhichOutcomeIsReported) {
    const std::string eepromFile = hexFile(2), flashFile = hexFile(3);
    struct Case {
        bool flash, eeprom;
        std::string expectedWire;
        const char* success;
    } cases[] = {
        {true, false, "$@&$" + flashFile, texts::flashSuccess},
        {false, true, "$@&$*" + eepromFile, texts::eepromSuccess},
        {true, true, "$@&$*!" + eepromFile + flashFile, texts::bothSuccess},
    };
    // The expected wire is the jump and version request, then "*" when only EEPROM is ticked or
    // "*!" with both files, then the EEPROM file before the flash file.
    for (auto& c : cases) {
        FileRig rig;
        if (c.flash) rig.flash(flashFile);
        if (c.eeprom) rig.eeprom(eepromFile);
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Succeeded);
        // Lines go out without terminators, so the expected wire drops them too.
        std::erase(c.expectedWire, '\r');
        std::erase(c.expectedWire, '\n');
        EXPECT_EQ(rig.wire(), c.expectedWire);
        EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{c.success});
    }
}

// The flash file follows the EEPROM file once the bootloader has ended it (it
// expects the flash file then). An EEPROM file it ended without success fails
// the download and the message names it; one it did not end at all keeps the
// flash file back, which the bootloader would otherwise take for EEPROM.
TEST(Transfer, TheFlashFileFollowsOnlyAnEepromFileTheBootloaderEnded) {
    const std::string eepromFile = hexFile(2), flashFile = hexFile(3);
    const std::string noEnd = std::string(texts::fileError) + texts::noEndMarkerTail;
    const std::string bothNoEnd = std::string(texts::bothFilesError) + texts::noEndMarkerTail;
    const std::string eepromNoEnd =
        std::string(texts::eepromFileError) + texts::noEndMarkerTail + texts::flashNotSent;
    struct Case {
        const char* eepromEnd;
        const char* flashEnd;
        bool flashSent;
        std::string message;
        EndReason reason;
    } cases[] = {
        {"@#", "@#", true, texts::bothSuccess, EndReason::None},
        {"#", "@#", true, texts::eepromFileError, EndReason::FileError},
        {"@#", "#", true, texts::fileError, EndReason::EndNotConfirmed}, // every line taken
        {"@#", "~", true, noEnd, EndReason::NoEndMarker},
        {"#", "#", true, texts::bothFilesError, EndReason::FileError},
        {"#", "~", true, bothNoEnd, EndReason::NoEndMarker},
        {"~", "@#", false, eepromNoEnd, EndReason::NoEndMarker},
        {"-", "@#", false, eepromNoEnd, EndReason::NoEndMarker}, // its end record refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.eepromEnd) + " then " + c.flashEnd);
        FileRig rig;
        rig.eeprom(eepromFile);
        rig.flash(flashFile);
        int ends = 0;
        // Only the end record gets the case's replies. ends counts first sends of the end record,
        // so the EEPROM file's end gets eepromEnd, even when resent, and the flash file's end gets
        // flashEnd.
        rig.target.verdict = [&](int, const std::string& line, int send) -> std::string {
            if (line != ":00000001FF") return "~";
            if (send == 1) ++ends;
            return ends == 1 ? c.eepromEnd : c.flashEnd;
        };
        EXPECT_EQ(rig.run(StartMode::Jump),
                  c.reason == EndReason::None ? Outcome::Succeeded : Outcome::Failed);
        EXPECT_EQ(rig.result.reason, c.reason);
        const auto lines = rig.lineWrites();
        // The EEPROM file repeats the flash file's first two data records, so the flash file's
        // third line appears once only if the flash file was sent; the bool compares as 0 or 1.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), linesOf(flashFile)[2]), c.flashSent);
        EXPECT_EQ(rig.messageTexts().back(), c.message);
        EXPECT_FALSE(rig.link.isOpen());
    }
}

TEST(Transfer, ALongRecordAtALowSpeedGoesOnceAndWaitsForItsVerdict) {
    // 255 data bytes: 521 characters, 4.3 s at 1200 baud, longer than the verdict wait.
    std::string record = ":FF000000" + std::string(510, '0') + "01";
    const std::string file = record + "\r\n" + record + "\r\n:00000001FF\r\n";
    for (const char* version : {"1.3", "1.0"}) {
        SCOPED_TRACE(version);
        FileRig rig(version);
        rig.view.speed = 0; // 1200
        rig.target.lineSpeed = 1200;
        rig.flash(file);
        // Both version 1.3 and version 1.0 must send each long record once and take its late
        // verdict.
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Succeeded);
        EXPECT_EQ(rig.lineWrites(), (std::vector<std::string>{record, record, ":00000001FF"}));
        EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::flashSuccess});
    }
}

TEST(Transfer, CancelWhileCountingALongFile) {
    FileRig rig;
    std::string file;
    // A thousand lines of a thousand characters keep the line count busy long enough for the quick
    // event processing to run; the cancel it requests ends the download before any line goes out.
    for (int i = 0; i < 1000; ++i)
        file += std::string(1000, '0') + "\r\n";
    rig.flash(file);
    rig.view.onWaitingEvents = [&] { rig.state.cancelRequested = true; };
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Cancelled);
    EXPECT_GT(rig.view.quickRounds, 0);
    EXPECT_TRUE(rig.lineWrites().empty());
    EXPECT_TRUE(rig.messageTexts().empty());
    EXPECT_FALSE(rig.link.isOpen());
}

TEST(Transfer, WhatIsNotARegularFileOrHasAnEndlessLineIsRefused) {
    TempFolder dir;
    const std::string endless = dir.write("endless.hex", std::string(maxLineLength + 1, '0'));
#ifdef _WIN32
    // The null device of each platform stands for something that is not a regular file.
    const std::string device = "NUL";
#else
    const std::string device = "/dev/zero";
#endif
    std::vector<std::pair<std::string, const char*>> cases = {
        {device, "Error opening "},
        {dir.path().string(), "Error opening "},
        {endless, texts::transferError}, // unchecked (checked, see HexCheckStage)
    };
#ifndef _WIN32 // Windows has no named pipes among its files
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({fifo, "Error opening "});
#endif
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        FileRig rig;
        // With checking off, the transfer itself must reject a device, a directory, a FIFO and a
        // line longer than maxLineLength, each without leaking a descriptor.
        rig.settings.checkHexFiles = false;
        rig.view.ticked[ContentBox::Flash] = true;
        rig.view.fields[FileField::Application] = name;
        const int filesBefore = openFileCount();
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Failed);
        EXPECT_EQ(rig.result.reason, EndReason::DataFileUnreadable);
        EXPECT_EQ(openFileCount(), filesBefore);
        ASSERT_EQ(rig.messageTexts().size(), 1u);
        // rfind from position 0 checks only that the message starts with the expected text.
        EXPECT_EQ(rig.messageTexts()[0].rfind(message, 0), 0u);
        EXPECT_TRUE(rig.lineWrites().empty());
    }
}

TEST(Transfer, ControlPackageSendsItsFilesAfterTheVersionMatches) {
    FileRig rig;
    rig.dir.write("app.hex", hexFile(2));
    rig.dir.write("ee.eep", hexFile(1));
    rig.view.ticked[ContentBox::ControlPackage] = true;
    // The control file gives the version, then the flash and EEPROM file names without a folder;
    // the files lie beside it. Two EEPROM lines and three flash lines make five records.
    rig.view.fields[FileField::ControlPackage] =
        rig.dir.write("set.hct", "1.3\r\napp.hex\r\nee.eep\r\n");
    // The target uses "(" as its active character and announces itself on open, as wait mode
    // expects.
    rig.target.activeChar = "(";
    rig.target.announceOnOpen = "(";
    rig.target.readyReply = "P1.3)";
    EXPECT_EQ(rig.run(StartMode::Wait), Outcome::Succeeded);
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::bothSuccess});
    EXPECT_EQ(rig.lineWrites().size(), 5u);
    // The second write is "*!", the same as when both boxes are ticked.
    EXPECT_EQ(rig.link.writes[1], "*!");
}

struct VerdictCase {
    const char* version;
    const char* reply; // the bootloader's answer to every send of the first record
    int sends;
    const char* question; // nullptr: no question
};

TEST(Transfer, VerdictsDecideResendsAndQuestions) {
    // Version 1.3 sends a record three times on a checksum error or silence before asking, and
    // asks at once on a flash write error. A mixed reply holding "-" is asked about as a checksum
    // error without a resend. 1.28 follows 1.3, while 1.2 sends once and takes silence as
    // acceptance.
    const VerdictCase cases[] = {
        {"1.3", "~", 1, nullptr},
        {"1.3", "-", 3, "Checksum error at line 1. Continue with download?"},
        {"1.3", "%", 1, "Error writing to flash at line 1. Continue with download?"},
        {"1.3", "", 3, "Did not receive a response after sending line 1. Continue with download?"},
        {"1.3", "-~", 1, "Checksum error at line 1. Continue with download?"},
        {"1.3", "%-", 1, "Checksum error at line 1. Continue with download?"},
        {"1.28", "", 3, "Did not receive a response after sending line 1. Continue with download?"},
        {"1.2", "", 1, nullptr},
        {"1.2", "-", 1, "Checksum error at line 1. Continue with download?"},
        {"1.2", "%", 1, "Error writing to flash at line 1. Continue with download?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.reply);
        FileRig rig(c.version);
        rig.flash(hexFile(2));
        const std::string reply = c.reply;
        // Record 1 gets the case's reply on every send, because a resend keeps the record index.
        rig.target.verdict = [&](int record, const std::string& line, int) -> std::string {
            if (record == 1) return reply;
            return line == ":00000001FF" ? "@#" : "~";
        };
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Succeeded); // every question answered Yes
        const auto lines = rig.lineWrites();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), lines[0]), c.sends);
        // The first line's sends, plus the second data record and the end record.
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(c.sends + 2));
        std::vector<std::string> expected;
        if (c.question) expected.push_back(c.question);
        expected.push_back(texts::flashSuccess);
        EXPECT_EQ(rig.messageTexts(), expected);
        if (c.question) {
            EXPECT_EQ(rig.view.messages[0].buttons, Buttons::YesNo);
        }
    }
}

TEST(Transfer, SilentBootloaderIsAskedAgainEveryTwoToThreeSeconds) {
    FileRig rig;
    rig.flash(hexFile(1));
    // Record 1 stays silent on every send; after three sends and the question, answered Yes, the
    // end record makes the fourth send.
    rig.target.verdict = [](int record, const std::string&, int) {
        return record == 1 ? std::string() : std::string("@#");
    };
    rig.run(StartMode::Jump);
    std::vector<Nanoseconds> sends;
    for (std::size_t i = 0; i < rig.link.writes.size(); ++i)
        if (rig.link.writes[i][0] == ':') sends.push_back(rig.link.writeTimes[i]);
    ASSERT_EQ(sends.size(), 4u);
    // The two gaps between the three sends of record 1 each lie between 2 and 3 seconds.
    for (int i = 1; i < 3; ++i) {
        EXPECT_GT(sends[i] - sends[i - 1], 2s);
        EXPECT_LE(sends[i] - sends[i - 1], 3s);
    }
}

TEST(Transfer, ShortWayWaitsFiveTicksAtMost) {
    FileRig rig("1.0");
    rig.flash(hexFile(1));
    rig.target.verdict = [](int record, const std::string&, int) {
        return record == 1 ? std::string() : std::string("@#");
    };
    rig.run(StartMode::Jump);
    const auto& t = rig.link.writeTimes;
    // With 1.0 the silent record is not resent and the end record follows after the tick wait,
    // which ends on a 60 ms boundary, so it lasts more than 240 ms and at most 300 ms.
    const auto wait = t[t.size() - 1] - t[t.size() - 2];
    EXPECT_GT(wait, 240ms);
    EXPECT_LE(wait, 300ms);
}

TEST(Transfer, AnswerNoStopsQuietlyWithoutAnotherLine) {
    FileRig rig;
    rig.flash(hexFile(3));
    rig.target.verdict = [](int record, const std::string&, int) {
        return record == 2 ? std::string("%") : std::string("~");
    };
    rig.view.answers = {Answer::No};
    // Answering No to the question about record 2 ends the download as Stopped before record 3
    // goes out.
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Stopped);
    EXPECT_EQ(rig.lineWrites().size(), 2u);
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{
                                      "Error writing to flash at line 2. Continue with download?"});
    EXPECT_EQ(rig.view.log.back(), "idle");
    EXPECT_FALSE(rig.link.isOpen());
}

TEST(Transfer, EndOfFileAnswerDecidesTheOutcome) {
    const std::pair<const char*, std::string> cases[] = {
        {"@#", texts::flashSuccess},
        {"#", texts::fileError},
        {"", "Error encountered while downloading file.  No response from bootloader at end of file."},
        {"@", texts::flashSuccess}, // the end marker is waited for, the success marker decides
    };
    // An empty end-of-file reply is silence and gets its own message.
    for (const auto& [reply, outcomeText] : cases) {
        FileRig rig;
        rig.flash(hexFile(2));
        rig.target.endOfFileReply = reply;
        const Outcome expected =
            std::string(outcomeText) == texts::flashSuccess ? Outcome::Succeeded : Outcome::Failed;
        EXPECT_EQ(rig.run(StartMode::Jump), expected) << reply;
        const auto texts = rig.messageTexts();
        EXPECT_EQ(texts.back(), outcomeText) << reply;
        EXPECT_FALSE(rig.link.isOpen());
    }
}

TEST(Transfer, EmptyLinesAreCountedButNeitherSentNorNumbered) {
    FileRig rig;
    const std::string records = hexFile(3);
    const auto lines = linesOf(records);
    rig.flash(lines[0] + "\r\n\r\n" + lines[1] + "\r\n\r\n\r\n" + lines[2] + "\r\n" + lines[3] +
              "\r\n");
    rig.target.verdict = [](int record, const std::string& line, int) {
        if (record == 3) return std::string("-");
        return line == ":00000001FF" ? std::string("@#") : std::string("~");
    };
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Succeeded);
    EXPECT_THAT(rig.view.log, Contains("count: 6")); // seven lines
    EXPECT_EQ(rig.messageTexts()[0], "Checksum error at line 3. Continue with download?");
    EXPECT_EQ(rig.lineWrites().size(), 6u);
}

TEST(Transfer, LinesEndingInLineFeedAloneAreSeparateLines) {
    for (const char* eol : {"\n", "\r"}) {
        FileRig rig;
        // Files whose lines end in LF alone or CR alone must send the same records as files with
        // CR LF.
        rig.flash(hexFile(4, eol));
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Succeeded);
        EXPECT_EQ(rig.lineWrites(), linesOf(hexFile(4)));
    }
}

TEST(Transfer, HundredLinesCountFromNinetyNineAndNumberOneToHundred) {
    FileRig rig;
    rig.flash(hexFile(99));
    std::vector<std::string> asked;
    // Every line, the end record included, gets "%". That gives a hundred questions numbered 1 to
    // 100, each answered Yes, and the outcome message makes 101.
    rig.target.verdict = [](int, const std::string&, int) { return std::string("%"); };
    rig.run(StartMode::Jump);
    EXPECT_THAT(rig.view.log, Contains("count: 99"));
    ASSERT_EQ(rig.view.messages.size(), 101u);
    EXPECT_EQ(rig.view.messages[0].text,
              "Error writing to flash at line 1. Continue with download?");
    EXPECT_EQ(rig.view.messages[99].text,
              "Error writing to flash at line 100. Continue with download?");
}

TEST(Transfer, TooManyLinesFailBeforeAnyIsSent) {
    FileRig rig;
    rig.eeprom(hexFile(32767)); // 32,768 lines with the end record
    rig.settings.checkHexFiles = false; // else refused before the port opens
    const int filesBefore = openFileCount();
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Failed);
    EXPECT_EQ(openFileCount(), filesBefore);
    // Only the writes before the records go out: the handshake and "*".
    EXPECT_EQ(rig.wire(), "$@&$*");
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::transferError});
    EXPECT_FALSE(rig.link.isOpen());
}

TEST(Transfer, TheLargestFileStillGoesThrough) {
    FileRig rig;
    // Together with the test above, this puts the limit at 32,767 lines.
    rig.flash(hexFile(32766)); // 32,767 lines
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Succeeded);
    EXPECT_EQ(rig.lineWrites().size(), 32767u);
}

TEST(Transfer, MissingDataFileNamesTheFile) {
    for (bool eeprom : {false, true}) {
        FileRig rig;
        // The message must name the path exactly as it stands in the field.
        const std::string name = (rig.dir.path() / "gone.hex").string();
        rig.view.ticked[eeprom ? ContentBox::Eeprom : ContentBox::Flash] = true;
        rig.view.fields[eeprom ? FileField::Eeprom : FileField::Application] = name;
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Failed);
        EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{"Error opening " + name + "."});
        EXPECT_EQ(rig.view.messages[0].icon, Icon::Exclamation);
        EXPECT_EQ(rig.view.log.back(), "idle");
        EXPECT_FALSE(rig.link.isOpen());
        EXPECT_EQ(rig.link.writes.size(), 1u); // the handshake only
    }
}

TEST(Transfer, PortFailureMidFileEndsWithTheTransferError) {
    FileRig rig;
    rig.flash(hexFile(5));
    // The verdict for record 3 runs after that write is recorded, so failWrite makes the next
    // write throw: three records go out and the file is still closed.
    rig.target.verdict = [&](int record, const std::string&, int) {
        if (record == 3) rig.link.failWrite = true;
        return std::string("~");
    };
    const int filesBefore = openFileCount();
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Failed);
    EXPECT_EQ(openFileCount(), filesBefore);
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::transferError});
    EXPECT_EQ(rig.lineWrites().size(), 3u);
    EXPECT_FALSE(rig.link.isOpen());
}

TEST(Transfer, CancelDuringAVerdictWaitStopsAtOnce) {
    // No second send of the line and no question: the user asked to stop.
    for (const char* version : {"1.3", "1.0"}) {
        SCOPED_TRACE(version);
        FileRig rig(version);
        rig.flash(hexFile(2));
        // Every record meets silence. onEvents cancels once the first record is out, and the clock
        // staying under a second shows the verdict wait did not run to its end.
        rig.target.verdict = [](int, const std::string&, int) { return std::string(); };
        rig.view.onEvents = [&] {
            if (!rig.lineWrites().empty()) rig.state.cancelRequested = true;
        };
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Cancelled);
        EXPECT_EQ(rig.lineWrites().size(), 1u);
        EXPECT_THAT(rig.messageTexts(), IsEmpty());
        EXPECT_LT(rig.clock.now, 1s);
        EXPECT_FALSE(rig.link.isOpen());
    }
}

TEST(Transfer, CancelAsAMixedVerdictArrivesAsksNothing) {
    // "~-" accepts the line and reports a checksum error at once; Cancel pressed
    // in the same moment ends the download without the question.
    FileRig rig;
    rig.flash(hexFile(2));
    rig.target.verdict = [](int, const std::string&, int) { return std::string("~-"); };
    rig.view.onEvents = [&] {
        if (!rig.lineWrites().empty()) rig.state.cancelRequested = true;
    };
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Cancelled);
    EXPECT_EQ(rig.lineWrites().size(), 1u);
    EXPECT_THAT(rig.messageTexts(), IsEmpty());
}

// A bootloader announces itself only when it starts: where a verdict is due,
// the target has restarted and the download fails at once, naming the line.
TEST(Transfer, AnAnnouncementWhereAVerdictIsDueMeansTheTargetRestarted) {
    const std::string atLine3 = std::string(texts::targetRestartedPrefix) +
                                "at line 3 of the flash file" + texts::targetRestartedTail;
    struct Case {
        const char* version;
        const char* reply; // to the third record
        const char* endReply;
        std::string message;
        int linesSent;
    } cases[] = {
        {"1.3", "^", "@#", atLine3, 3},
        {"1.3", "(", "@#", atLine3, 3}, // the other kind restarted: no less a restart
        {"1.0", "^", "@#", atLine3, 3},
        {"1.3", "~^", "@#", atLine3, 3}, // taken, then reset before the next line
        {"1.3", "-^", "@#", atLine3, 3}, // no question, no second send
        {"1.3", "~", "^",
         std::string(texts::targetRestartedPrefix) + "at line 5 of the flash file" +
             texts::targetRestartedTail,
         5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.reply + " " + c.endReply);
        FileRig rig(c.version);
        rig.flash(hexFile(4));
        rig.target.verdict = [&](int record, const std::string& line, int) -> std::string {
            if (line == ":00000001FF") return c.endReply;
            return record == 3 ? c.reply : "~";
        };
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Failed);
        EXPECT_EQ(rig.result.reason, EndReason::TargetRestarted);
        EXPECT_EQ(rig.lineWrites().size(), static_cast<std::size_t>(c.linesSent));
        EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(rig.view.messages[0].icon, Icon::Exclamation);
        EXPECT_LT(rig.clock.now, 1s); // at once, not after the verdict waits
        EXPECT_FALSE(rig.link.isOpen());
        EXPECT_EQ(rig.view.log.back(), "idle");
    }
}

TEST(Transfer, ARestartAfterTheEepromFilesEndKeepsTheFlashFileBack) {
    FileRig rig;
    rig.eeprom(hexFile(1));
    rig.flash(hexFile(2));
    rig.target.endOfFileReply = "@#^";
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Failed);
    EXPECT_EQ(rig.result.reason, EndReason::TargetRestarted);
    EXPECT_EQ(rig.lineWrites().size(), 2u); // the EEPROM file alone
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{
                                      std::string(texts::targetRestartedPrefix) +
                                      "at line 2 of the EEPROM file" + texts::targetRestartedTail});
}

// The bootloader starts the application once the file has ended, and its first
// output may arrive with the end-of-file answer: none of it is a verdict.
TEST(Transfer, WhatFollowsTheEndOfTheLastFileBelongsToTheApplication) {
    // Each greeting holds characters that would otherwise count as verdicts or announcements.
    for (const char* greeting : {"-", "%", "^", "(", "Hello -%#@~"}) {
        SCOPED_TRACE(greeting);
        FileRig rig;
        rig.eeprom(hexFile(1));
        rig.flash(hexFile(2));
        int ends = 0;
        rig.target.verdict = [&](int, const std::string& line, int) -> std::string {
            if (line != ":00000001FF") return "~";
            // The EEPROM end gets a plain "@#"; the flash end carries the application's greeting,
            // which must neither raise a question nor cause a resend.
            return ++ends == 1 ? "@#" : "@#" + std::string(greeting);
        };
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Succeeded);
        EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::bothSuccess});
        EXPECT_EQ(rig.lineWrites().size(), 5u); // each line once
    }
    FileRig written; // and no "@" after the end makes up for a file the bootloader refused
    written.flash(hexFile(1));
    // A "#" before "@" fails the file even though the success marker follows.
    written.target.endOfFileReply = "#@";
    EXPECT_EQ(written.run(StartMode::Jump), Outcome::Failed);
    EXPECT_EQ(written.messageTexts(), std::vector<std::string>{texts::fileError});
}

// Blanks and tabs behind a record and a DOS end-of-file mark (Ctrl-Z) are no part
// of any record: the bootloader gets the records alone.
TEST(Transfer, BlanksAfterARecordAndAFinalCtrlZAreNotSent) {
    const auto records = linesOf(hexFile(2));
    // Blanks and tabs trail the first two records, and each file ends with Ctrl-Z in a different
    // place.
    const std::string blanks = records[0] + " \t \r\n" + records[1] + "\t\r\n";
    const std::pair<std::string, std::string> files[] = {
        {"on a line of its own", blanks + records[2] + "\r\n\x1A"},
        {"several, after a line end", blanks + records[2] + "\r\n\x1A\x1A\x1A"},
        {"right behind the last record", blanks + records[2] + "\x1A"},
        {"after blanks", blanks + records[2] + "  \x1A\r\n"},
    };
    for (const bool checked : {true, false}) {
        for (const auto& [where, file] : files) {
            SCOPED_TRACE(where + (checked ? ", checked" : ", unchecked"));
            FileRig rig;
            rig.settings.checkHexFiles = checked;
            rig.flash(file);
            EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Succeeded);
            EXPECT_EQ(rig.lineWrites(), records);
            // Nothing separates the records on the wire once trailing blanks and Ctrl-Z are gone.
            EXPECT_EQ(rig.wire(), "$@&$" + records[0] + records[1] + records[2]);
        }
    }
}

TEST(Transfer, CancelOnTheLastLineStillReportsTheFile) {
    FileRig rig;
    rig.settings.checkHexFiles = false; // a flash file without data is refused when checked
    rig.flash(hexFile(0));              // the end record alone
    // The cancel comes once the only record, the end record, is out; the file is still reported as
    // sent.
    rig.view.onEvents = [&] {
        if (!rig.lineWrites().empty()) rig.state.cancelRequested = true;
    };
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Succeeded);
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::flashSuccess});
}

} // namespace
} // namespace korvel::test

namespace korvel::test {
namespace {

// A verdict just inside or just outside the wait after a line decides whether
// the line is sent again (acknowledged way) or whether the verdict is taken for
// the next line (short way).
TEST(Transfer, LateVerdictsAroundTheEndOfTheWait) {
    struct Case {
        const char* version;
        const char* reply;
        Nanoseconds offset; // from the end of the wait
        int sendsOfFirstLine;
        const char* question;
    } cases[] = {
        {"1.3", "%", -1ms, 1, "Error writing to flash at line 1. Continue with download?"},
        {"1.3", "%", +1ms, 2, "Error writing to flash at line 1. Continue with download?"},
        {"1.0", "-", -1ms, 1, "Checksum error at line 1. Continue with download?"},
        {"1.0", "-", +1ms, 1, "Checksum error at line 2. Continue with download?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.offset < 0ms ? " inside" : " outside"));
        FileRig rig(c.version);
        rig.flash(hexFile(1));
        const bool acknowledged = std::string(c.version) == "1.3";
        // Record 1's first send gets no direct reply; instead the reply is placed 1 ms before or
        // after the point where its wait ends. For 1.0 that point is tickLimit ticks past the
        // current 60 ms tick: at 130 ms, 130ms / 60ms is 2, so it lies at (2 + tickLimit) × 60 ms.
        rig.target.verdict = [&](int record, const std::string&, int send) -> std::string {
            if (record == 2) return "@#";
            // A resend is answered at once with the same reply.
            if (send > 1) return c.reply;
            const auto now = rig.clock.now;
            const auto end = acknowledged ? secondBoundary(rig.clock.read(), 3)
                                          : (now / 60ms + DownloadState::tickLimit) * 60ms;
            rig.link.deliver(c.reply, end + c.offset);
            return "";
        };
        rig.run(StartMode::Jump);
        const auto lines = rig.lineWrites();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), lines[0]), c.sendsOfFirstLine);
        EXPECT_EQ(rig.messageTexts().front(), c.question);
    }
}

// Merged, the transfer counts, sends and numbers the merged lines; the file
// itself is checked as written.
TEST(MergedTransfer, SendsCountsAndNumbersTheMergedLines) {
    FileRig rig;
    rig.settings.mergeRecords = true;
    rig.settings.lineSpeed = 1000000;
    // hexFile(20) holds 320 bytes from address 0. The added end record makes two ends, so a
    // checked file is refused.
    rig.flash(hexFile(20) + ":00000001FF\r\n"); // 320 bytes from 0; a second end, never sent
    rig.target.verdict = [](int record, const std::string& line, int) -> std::string {
        if (line == ":00000001FF") return "@#";
        return record == 2 ? "-" : "~";
    };
    rig.view.answers = {Answer::Yes};
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Refused); // checked as written: two ends
    // The second run reuses the rig, so messages, writes and the target's counters are reset
    // first; state carries over.
    rig.settings.checkHexFiles = false;
    rig.view.messages.clear();
    rig.link.writes.clear();
    rig.target.records = 0;
    rig.target.lastLine.clear();
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Succeeded);
    const auto lines = rig.lineWrites();
    ASSERT_EQ(lines.size(), 6u); // the second line sent three times
    // The 320 bytes merge into records of 0x80, 0x80 and 0x40 bytes at 0x0000, 0x0080 and 0x0100.
    // The second one, answered "-", goes out three times, so with the single end record there are
    // six writes.
    EXPECT_EQ(lines[0].substr(0, 9), ":80000000");
    EXPECT_EQ(lines[1].substr(0, 9), ":80008000");
    EXPECT_EQ(lines[3], lines[1]);
    EXPECT_EQ(lines[4].substr(0, 9), ":40010000");
    EXPECT_EQ(lines.back(), ":00000001FF");
    EXPECT_THAT(rig.view.log, Contains("count: 3")); // four lines
    EXPECT_EQ(rig.messageTexts(),
              (std::vector<std::string>{"Checksum error at line 2. Continue with download?",
                                        texts::flashSuccess}));
    // settings.lineSpeed reaches the port as its line settings text.
    EXPECT_EQ(rig.link.lineSettings.back(), "1000000,n,8,1");
}

} // namespace
} // namespace korvel::test
