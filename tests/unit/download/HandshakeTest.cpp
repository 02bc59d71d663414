/*
 * Tests the handshake that opens every download, driving Rig's fake link, target and view on a
 * simulated clock. In wait mode the engine waits for the bootloader's active character, optionally
 * after pulsing DTR or RTS, then sends the ready request "@&$" up to three times. In jump mode it
 * sends "$@&$" so the running application hands over to its bootloader. The ready reply sets the
 * version label, refuses EEPROM on an old bootloader and, for a control package, must be a "P"
 * reply that matches the package version. Each test checks the outcome, the bytes on the wire, the
 * view's log and messages, and that the port is closed again.
 */
#include "Rig.h"
#include "Texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvel::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The fake view logs status and message calls with these prefixes, so expected logs can be written
// as the calls that made them.
std::string status(const std::string& text) {
    return "status: " + text;
}
std::string message(const std::string& text) {
    return "message: " + text;
}

// The "^" announced as the port opens is the active character. The one write is the ready request,
// and the log shows the version label cleared before the request and filled after the reply.
TEST(WaitMode, ActiveCharacterThenReadyReplyGivesTheVersion) {
    Rig rig;
    rig.target.announceOnOpen = "^";
    EXPECT_EQ(rig.run(StartMode::Wait), Outcome::VersionShown);
    EXPECT_EQ(rig.wire(), "@&$");
    EXPECT_THAT(rig.view.log,
                ElementsAre("busy", status(texts::initializingPort),
                            "version: BootLoader Version: ", status(texts::waitingForActive),
                            status("Requesting Bootloader Ready.  Try #1"),
                            "version: BootLoader Version: 1.3", "idle",
                            message(texts::checkBoxToDownload), "focus browse"));
    EXPECT_TRUE(rig.view.versionShown);
    EXPECT_FALSE(rig.link.isOpen());
}

// "(" alone belongs to the other kind of bootloader and is refused without a write. A "^" after
// other bytes still counts, as "(^" and "x^" show.
TEST(WaitMode, WhichBootloaderAnnouncedItself) {
    const std::pair<const char*, Outcome> cases[] = {
        {"(", Outcome::Refused}, {"(^", Outcome::VersionShown}, {"x^", Outcome::VersionShown}};
    for (const auto& [announcement, outcome] : cases) {
        Rig rig;
        rig.target.announceOnOpen = announcement;
        EXPECT_EQ(rig.run(StartMode::Wait), outcome) << announcement;
        EXPECT_FALSE(rig.link.isOpen());
        if (outcome == Outcome::Refused) {
            EXPECT_THAT(rig.view.log, Contains(message(texts::wrongBootloader)));
            // A refusal leaves the window idle and then moves the focus to the file's browse
            // button, as the last two log entries show.
            EXPECT_EQ(rig.view.log.back(), "focus browse");
            EXPECT_EQ(rig.view.log[rig.view.log.size() - 2], "idle");
            EXPECT_THAT(rig.link.writes, IsEmpty());
        }
    }
}

// The "^" sent before the handshake began is dropped, so nothing is requested before the cancel at
// ten simulated seconds.
TEST(WaitMode, InputLeftFromBeforeTheDownloadIsDropped) {
    Rig rig;
    rig.target.announceOnOpen = "^"; // already waiting when the handshake begins
    rig.target.latency = 0ms;
    rig.view.onEvents = [&] {
        if (rig.clock.now >= 10s) rig.state.cancelRequested = true;
    };
    EXPECT_EQ(rig.run(StartMode::Wait), Outcome::Cancelled);
    EXPECT_THAT(rig.link.writes, IsEmpty());
}

// With no limit set, wait mode keeps waiting until the cancel at 600 s and ends without a message
// box.
TEST(WaitMode, SilentTargetWaitsUntilCancelThenEndsQuietly) {
    Rig rig;
    rig.view.onEvents = [&] {
        if (rig.clock.now >= 600s) rig.state.cancelRequested = true;
    };
    EXPECT_EQ(rig.run(StartMode::Wait), Outcome::Cancelled);
    EXPECT_THAT(rig.view.messages, IsEmpty());
    EXPECT_EQ(rig.view.log.back(), "idle");
    EXPECT_FALSE(rig.link.isOpen());
    EXPECT_GE(rig.clock.now, 600s);
}

// Each of the three requests is followed by its own wait; the failure comes at least two seconds
// after the third write, and its message has no icon.
TEST(WaitMode, ThreeUnansweredReadyRequestsMeanNoResponse) {
    Rig rig;
    rig.target.announceOnOpen = "^";
    rig.target.answersReady = false;
    EXPECT_EQ(rig.run(StartMode::Wait), Outcome::Failed);
    EXPECT_THAT(rig.link.writes, ElementsAre("@&$", "@&$", "@&$"));
    EXPECT_THAT(rig.view.log, Contains(status("Requesting Bootloader Ready.  Try #3")));
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::noResponse});
    EXPECT_EQ(rig.view.messages[0].icon, Icon::None);
    // Measures from the third write's time, so the engine must not give up as soon as the last
    // request is sent.
    EXPECT_GE(rig.clock.now - rig.link.writeTimes[2], 2s); // after the third wait
    EXPECT_EQ(rig.view.log.back(), "idle");
    EXPECT_FALSE(rig.link.isOpen());
}

// An announcement from before the port opened, and the reset the opening
// made: the request goes to a chip in reset, and the fresh bootloader's
// announcement has it sent again at once, not after the three seconds' wait.
TEST(WaitMode, AnAnnouncementAfterTheRequestHasItSentAgainAtOnce) {
    // The target is in reset until 65 ms, so the first request is lost. The "^" at 65 ms has the
    // request repeated well under 200 ms, not after the three-second wait.
    Rig rig;
    rig.target.announceOnOpen = "^";
    rig.target.restartingUntil = 65ms;
    rig.link.deliver("^", 65ms);
    EXPECT_EQ(rig.run(StartMode::Wait), Outcome::VersionShown);
    EXPECT_THAT(rig.link.writes, ElementsAre("@&$", "@&$"));
    EXPECT_LT(rig.link.writeTimes[1], 200ms);
    EXPECT_THAT(rig.view.log, Contains("version: BootLoader Version: 1.3"));
}

// Jump mode writes "$@&$" once; the application's answer is logged as mainCodeResponded and the
// window goes idle before the version label is set.
TEST(JumpMode, ApplicationSwitchesToTheBootloader) {
    Rig rig;
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::VersionShown);
    EXPECT_THAT(rig.link.writes, ElementsAre("$@&$"));
    EXPECT_THAT(rig.view.log, ElementsAre("busy", status(texts::initializingPort),
                                          "version: BootLoader Version: ",
                                          status("Requesting Ack from target bootloader.  Try #1"),
                                          status(texts::mainCodeResponded), "idle",
                                          "version: BootLoader Version: 1.3", "idle",
                                          message(texts::checkBoxToDownload), "focus browse"));
}

// Three jump requests is the bound whether or not the application answered them, so its answer
// never buys extra attempts.
TEST(JumpMode, AttemptsAreBoundedEvenAfterTheApplicationAnswered) {
    for (bool applicationAnswers : {false, true}) {
        Rig rig;
        rig.target.answersJump = applicationAnswers;
        rig.target.answersReady = false;
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Failed);
        EXPECT_THAT(rig.link.writes, ElementsAre("$@&$", "$@&$", "$@&$"));
        EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::noResponse});
    }
}

// The extra "^" is delivered once, 1 ms after the second request; the run then makes four requests
// in all rather than three.
TEST(JumpMode, ANewActiveCharacterRestartsTheCount) {
    Rig rig;
    rig.target.answersReady = false;
    int attempts = 0;
    // The application restarts its bootloader once more on the second attempt.
    rig.view.onEvents = [&] {
        if (rig.link.writes.size() == 2 && attempts == 0) {
            attempts = 1;
            rig.link.deliver("^", rig.clock.now + 1ms);
        }
    };
    rig.run(StartMode::Jump);
    EXPECT_EQ(rig.link.writes.size(), 4u);
}

// At 19200 baud each byte takes 520 µs to arrive. For each restart time the version must come
// within 300 ms of it, measured from the first write.
TEST(JumpMode, ARestartingTargetIsReadyWellWithinASecond) {
    // The application answers "$" and restarts; the rest of that request is lost.
    for (const auto restart : {5ms, 80ms, 400ms}) {
        SCOPED_TRACE(restart.count());
        Rig rig;
        rig.target.restartTime = restart;
        rig.target.characterTime = 520us; // 19200 baud: every answer in pieces
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::VersionShown);
        EXPECT_EQ(rig.view.versionLabel, "BootLoader Version: 1.3");
        EXPECT_LT(rig.clock.now - rig.link.writeTimes.front(), restart + 300ms);
        EXPECT_THAT(rig.view.log, Contains(std::string("status: ") + texts::mainCodeResponded));
    }
}

// A target that never leaves reset still ends with no response, within ten writes and twenty
// simulated seconds.
TEST(JumpMode, AnApplicationThatNeverRestartsEndsWithNoResponse) {
    Rig rig;
    rig.target.stuckInReset = true;
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Failed);
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::noResponse});
    EXPECT_LE(rig.link.writes.size(), 10u);
    EXPECT_LT(rig.clock.now, 20s);
}

// A latency of 3100 ms puts each active character after its try's wait has run out, and the run
// still ends within thirty seconds.
TEST(JumpMode, AnApplicationThatAnswersLateStillEndsWithNoResponse) {
    // Its active character comes only after each try's wait has run out.
    Rig rig;
    rig.target.stuckInReset = true;
    rig.target.latency = 3100ms;
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Failed);
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::noResponse});
    EXPECT_LT(rig.clock.now, 30s);
}

// At 520 µs a byte the reply arrives over several reads, yet one request suffices in both modes.
TEST(Handshake, AReplyArrivingInPiecesIsOneAnswer) {
    for (StartMode mode : {StartMode::Wait, StartMode::Jump}) {
        Rig rig;
        rig.target.announceOnOpen = mode == StartMode::Wait ? "^" : "";
        rig.target.characterTime = 520us; // 19200 baud
        EXPECT_EQ(rig.run(mode), Outcome::VersionShown);
        EXPECT_EQ(rig.link.writes.size(), 1u);
        EXPECT_EQ(rig.view.versionLabel, "BootLoader Version: 1.3");
    }
}

struct ReplyCase {
    const char* reply;
    const char* label;
};

// Spaces inside the version are dropped ("V 1 .5!" gives 1.5); "!", "V1.28!" and "V1.29999!" still
// show the version but with an empty number.
TEST(StandardReply, VersionDecidesTheLabel) {
    const ReplyCase cases[] = {
        {"V1.3!", "BootLoader Version: 1.3"},   {"V2!", "BootLoader Version: 2"},
        {"V 1 .5!", "BootLoader Version: 1.5"}, {"!", "BootLoader Version: "},
        {"V1.28!", "BootLoader Version: "},     {"V1.29999!", "BootLoader Version: "},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.target.readyReply = c.reply;
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::VersionShown) << c.reply;
        EXPECT_EQ(rig.view.versionLabel, c.label) << c.reply;
        EXPECT_TRUE(rig.view.versionShown);
    }
}

using Change = FakeLink::LineChange;

// The pulse: released, asserted, released, each for its length on the
// engine's clock; the old program's chatter before the assertion goes, the
// restarted bootloader's active character during it counts.
TEST(WaitModeReset, PulsesTheLinesThenWaitsForTheActiveCharacter) {
    // The tuples pair each reset line choice with its pulse length and the name used in the status
    // texts.
    const std::tuple<ResetLines, Nanoseconds, const char*> cases[] = {
        {ResetLines::Dtr, 50ms, "DTR"},
        {ResetLines::Rts, 50ms, "RTS"},
        {ResetLines::Both, 200ms, "DTR and RTS"}};
    for (const auto& [lines, length, name] : cases) {
        Rig rig;
        rig.settings.reset = {lines, length};
        rig.target.announceOnReset = "^";
        // This "(" arrives at 10 ms, during the first released phase, so it must not make the run
        // refuse the other kind of bootloader.
        rig.link.deliver("(", 10ms); // the other bootloader's character, before the reset
        EXPECT_EQ(rig.run(StartMode::Wait), Outcome::VersionShown) << name;
        // The lines change three times: released at 0, asserted at one length, and released again
        // at twice the length; for 50 ms that is 0, 50 and 100 ms.
        EXPECT_EQ(rig.link.lineChanges,
                  (std::vector<Change>{
                      {lines, false, 0ms}, {lines, true, length}, {lines, false, 2 * length}}))
            << name;
        ASSERT_FALSE(rig.link.writeTimes.empty());
        // No byte is written before the pulse ends at twice the length.
        EXPECT_GE(rig.link.writeTimes.front(), 2 * length) << "nothing is sent during the pulse";
        EXPECT_EQ(rig.wire(), "@&$");
        EXPECT_THAT(
            rig.view.log,
            ::testing::IsSupersetOf({status(std::string("Resetting the target by ") + name + "..."),
                                     status(std::string("Reset by ") + name +
                                            ". Waiting for Bootloader Active Character...")}));
    }
}

// A reset is asked for but the port has no modem lines, so the run is refused before opening for
// good or writing anything.
TEST(WaitModeReset, APortWithoutModemLinesIsRefusedBeforeAnythingIsSent) {
    Rig rig;
    rig.settings.reset = {ResetLines::Dtr, 50ms};
    rig.link.hasModemLines = false;
    EXPECT_EQ(rig.run(StartMode::Wait), Outcome::Refused);
    EXPECT_EQ(rig.result.reason, EndReason::NoResetLines);
    ASSERT_EQ(rig.view.messages.size(), 1u);
    // The message names the fake link's port and uses the program's title, an OK button and the
    // exclamation icon.
    EXPECT_EQ(rig.view.messages[0],
              (Message{"/dev/pts/7 has no DTR/RTS lines: reset the target by hand or choose a "
                       "reset of none",
                       "Korvel_Bootloader - V 2.1", Buttons::Ok, Icon::Exclamation}));
    EXPECT_THAT(rig.link.writes, IsEmpty());
    EXPECT_FALSE(rig.link.isOpen());
    EXPECT_EQ(rig.view.log.back(), "idle");
}

// Jump mode with a DTR reset, and wait mode with no reset, both leave the modem lines untouched.
TEST(WaitModeReset, TheJumpButtonAndNoResetLeaveTheLinesAlone) {
    for (const auto& [mode, lines] : {std::pair{StartMode::Jump, ResetLines::Dtr},
                                      std::pair{StartMode::Wait, ResetLines::None}}) {
        Rig rig;
        rig.settings.reset = {lines, 50ms};
        rig.target.announceOnOpen = "^";
        EXPECT_EQ(rig.run(mode), Outcome::VersionShown);
        EXPECT_THAT(rig.link.lineChanges, IsEmpty());
    }
}

// Appended as the informative text whenever nothing answered as a bootloader.
const std::string rateHint = "Nothing answered as a bootloader at 19200 baud: is the bootloader "
                             "built for this rate? Our images carry their rate in their names.";

// A ready reply is all the bootloader said. At a rate it was not built for,
// the line delivers garbage, and a "!" inside it is no reply: the requests go
// on as for silence, and the end names the rate.
TEST(ReadyReply, IsTheWholeAnswerNeverAMarkerInsideGarbage) {
    // Only a clean "V" version or a bare "!" counts as a reply; garbage that merely contains a "!"
    // leaves the label empty and ends like silence.
    struct Case {
        const char* what;
        std::string reply;
        Outcome outcome;
        const char* label;
    } cases[] = {
        {"a clean reply", "V1.3!", Outcome::VersionShown, "BootLoader Version: 1.3"},
        {"an old bootloader's bare marker", "!", Outcome::VersionShown, "BootLoader Version: "},
        {"bytes above 0x7F", "\xF8\x80!", Outcome::Failed, "BootLoader Version: "},
        {"control characters", "\x03\x1B!", Outcome::Failed, "BootLoader Version: "},
        {"stray text", "x!", Outcome::Failed, "BootLoader Version: "},
        {"garbage before a version", "\xF0V1.3!", Outcome::Failed, "BootLoader Version: "},
        {"digits without their V", "1.3!", Outcome::Failed, "BootLoader Version: "},
    };
    // Every reply is tried in both modes, because each mode reads the reply after different
    // preceding bytes.
    for (const StartMode mode : {StartMode::Jump, StartMode::Wait}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mode == StartMode::Wait ? ", wait" : ", jump"));
            Rig rig;
            rig.target.announceOnOpen = mode == StartMode::Wait ? "^" : "";
            rig.target.readyReply = c.reply;
            EXPECT_EQ(rig.run(mode), c.outcome);
            EXPECT_EQ(rig.view.versionLabel, c.label);
            // For a failed case, the checks below show the garbage was treated as no answer: at
            // least three requests and the rate hint in the message.
            if (c.outcome != Outcome::Failed) continue;
            EXPECT_EQ(rig.result.reason, EndReason::NoBootloader);
            EXPECT_GE(rig.link.writes.size(), 3u); // requested as if nothing had come
            EXPECT_EQ(rig.view.messages,
                      (std::vector<Message>{{texts::noResponse, "Korvel_Bootloader - V 2.1",
                                             Buttons::Ok, Icon::None, rateHint}}));
        }
    }
}

// The answer to a later request counts, whatever came before it.
TEST(ReadyReply, CountsAfterGarbageThatAnsweredAnEarlierRequest) {
    Rig rig;
    int requests = 0;
    rig.target.answersReady = false;
    // Counts writes ending in "@&$", which covers the jump request "$@&$". Each new request gets
    // one delivery, 1 ms later: the first gets garbage, the second "V1.3!".
    rig.view.onEvents = [&] {
        const auto sent = std::count_if(rig.link.writes.begin(), rig.link.writes.end(),
                                        [](const std::string& w) { return w.ends_with("@&$"); });
        if (sent == requests) return;
        requests = static_cast<int>(sent);
        rig.link.deliver(requests == 1 ? "\xF8!" : "V1.3!", rig.clock.now + 1ms);
    };
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::VersionShown);
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(rig.view.versionLabel, "BootLoader Version: 1.3");
}

// A program that made the reset itself gives the bootloader a limited time to
// announce itself; the window, whose user resets the target, waits on.
TEST(WaitModeLimit, NoAnnouncementWithinTheLimitIsNoResponseWithItsReason) {
    // The reason text depends on the reset: with DTR it counts from the reset ("within 5 seconds
    // of the reset by DTR"), with none it is a bare time using the singular "1 second".
    const std::tuple<ResetLines, Nanoseconds, const char*> cases[] = {
        {ResetLines::Dtr, 5s,
         "The bootloader did not announce itself within 5 seconds of the "
         "reset by DTR."},
        {ResetLines::None, 1s, "The bootloader did not announce itself within 1 second."}};
    for (const auto& [lines, limit, reason] : cases) {
        SCOPED_TRACE(reason);
        Rig rig;
        rig.settings.reset = {lines, 50ms};
        rig.settings.announcementLimit = limit;
        EXPECT_EQ(rig.run(StartMode::Wait), Outcome::Failed);
        EXPECT_EQ(rig.result.reason, EndReason::NoBootloader);
        EXPECT_EQ(
            rig.view.messages,
            (std::vector<Message>{{texts::noResponse, "Korvel_Bootloader - V 2.1", Buttons::Ok,
                                   Icon::None, std::string(reason) + " " + rateHint}}));
        // A 50 ms pulse takes 100 ms in all (asserted plus released), so the limit runs from
        // there; with no reset it runs from zero.
        const Nanoseconds pulse = lines == ResetLines::None ? 0ms : 100ms;
        EXPECT_GE(rig.clock.now, pulse + limit);
        // The end must come within 100 ms after the limit, so the limit is kept closely, not
        // rounded up to a later poll.
        EXPECT_LT(rig.clock.now, pulse + limit + 100ms);
        EXPECT_THAT(rig.link.writes, IsEmpty());
        EXPECT_FALSE(rig.link.isOpen());
        EXPECT_EQ(rig.view.log.back(), "idle");
    }
}

// A "^" at 4900 ms falls inside the 5 s limit, so the run goes on to the ready request.
TEST(WaitModeLimit, AnAnnouncementWithinTheLimitGoesOn) {
    Rig rig;
    rig.settings.announcementLimit = 5s;
    rig.target.bootloaderRunning = true;
    rig.link.deliver("^", 4900ms);
    EXPECT_EQ(rig.run(StartMode::Wait), Outcome::VersionShown);
    EXPECT_EQ(rig.wire(), "@&$");
}

// An EEPROM row on a 1.2 bootloader is refused. The row is also unticked and logged as disabled
// before the window goes idle.
TEST(StandardReply, OldBootloaderRefusesTheEepromRow) {
    Rig rig;
    rig.target.readyReply = "V1.2!";
    rig.view.ticked[ContentBox::Eeprom] = true;
    rig.view.fields[FileField::Eeprom] = "e.eep";
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Refused);
    EXPECT_FALSE(rig.view.ticked[ContentBox::Eeprom]);
    EXPECT_THAT(rig.view.log, Contains("eeprom row disabled"));
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::eepromNotSupported});
    EXPECT_EQ(rig.view.log.back(), "idle");
    EXPECT_FALSE(rig.link.isOpen());
}

struct PackageCase {
    const char* reply;
    StartMode mode;
    Outcome outcome;
    const char* messageText;
};

TEST(PackageReply, VersionMustMatchThePackage) {
    TempFolder dir;
    // The package file holds version "1" and two empty lines; its version is compared with the
    // number in the "P" reply.
    const std::string package = dir.write("set.hct", "1\r\n\r\n\r\n");
    // "P1.0)" matches the package's "1", and "P1.1)" does not fit. "V1.0)" and "xP1.0)" are not
    // package replies, because the "P" must open the reply.
    const PackageCase cases[] = {
        {"P1.0)", StartMode::Wait, Outcome::VersionShown, texts::checkBoxToDownload},
        {"P1.1)", StartMode::Wait, Outcome::Refused, texts::packageDoesNotFit},
        {"V1.0)", StartMode::Wait, Outcome::Refused, texts::notPreparedForPackage},
        {"xP1.0)", StartMode::Wait, Outcome::Refused, texts::notPreparedForPackage},
        // In jump mode the active character comes first, so the reply is not at the start.
        {"P1.0)", StartMode::Jump, Outcome::Refused, texts::notPreparedForPackage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        Rig rig;
        rig.view.ticked[ContentBox::ControlPackage] = true;
        rig.view.fields[FileField::ControlPackage] = package;
        rig.target.activeChar = "(";
        rig.target.announceOnOpen = c.mode == StartMode::Wait ? "(" : "";
        rig.target.readyReply = c.reply;
        EXPECT_EQ(rig.run(c.mode), c.outcome);
        EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{c.messageText});
        EXPECT_FALSE(rig.link.isOpen());
        if (c.outcome == Outcome::VersionShown) {
            EXPECT_EQ(rig.view.versionLabel, "Product Version: 1");
        }
    }
}

// With ',' as the decimal separator the package's "1,5" is read as 1.5 to match "P1.5)", and the
// label shows it with the comma.
TEST(PackageReply, ProductVersionUsesTheLocaleSeparator) {
    TempFolder dir;
    Rig rig;
    rig.settings.decimalSeparator = ',';
    rig.view.ticked[ContentBox::ControlPackage] = true;
    rig.view.fields[FileField::ControlPackage] = dir.write("set.hct", "1,5\r\n\r\n\r\n");
    rig.target.activeChar = "(";
    rig.target.announceOnOpen = "(";
    rig.target.readyReply = "P1.5)";
    EXPECT_EQ(rig.run(StartMode::Wait), Outcome::VersionShown);
    EXPECT_EQ(rig.view.versionLabel, "Product Version: 1,5");
}

} // namespace
} // namespace korvel::test
