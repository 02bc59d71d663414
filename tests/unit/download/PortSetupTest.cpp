/*
 * Runs a Rig through the download's first steps to test how the serial port is set up: which line
 * settings a speed position gives and what the view shows before the port is touched. It also
 * covers how a port that cannot be opened or closed ends the run, and how long wait mode listens
 * to a silent bootloader. Each test builds a fresh Rig and then reads its link, view log and
 * clock.
 */
#include "Rig.h"
#include "Texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(PortSetup, SpeedPositionChoosesTheLineSettings) {
    const std::pair<int, const char*> cases[] = {
        {0, "1200,n,8,1"},  {1, "2400,n,8,1"},   {2, "4800,n,8,1"},  {3, "9600,n,8,1"},
        {4, "14400,n,8,1"}, {5, "19200,n,8,1"},  {6, "38400,n,8,1"}, {7, "56000,n,8,1"},
        {8, "57600,n,8,1"}, {9, "115200,n,8,1"},
    };
    // Positions 0 to 9 pick the speed. Port position 7 opens port number 8, one more than the
    // position, and XON/XOFF is always on.
    for (const auto& [position, settings] : cases) {
        Rig rig;
        rig.view.speed = position;
        rig.view.port = 7;
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::VersionShown);
        EXPECT_THAT(rig.link.lineSettings, ElementsAre(settings));
        EXPECT_EQ(rig.link.portNumber, 8);
        EXPECT_TRUE(rig.link.xonXoff);
    }
    // A position outside 0 to 9 sets no line settings at all, yet the run still reaches the
    // version.
    for (int outside : {-1, 10}) {
        Rig rig;
        rig.view.speed = outside;
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::VersionShown);
        EXPECT_THAT(rig.link.lineSettings, IsEmpty());
    }
}

// A leftover cancel request does not stop the run. busy is logged first, then the status text, and
// the port is closed again at the end.
TEST(PortSetup, BusyFirstThenInitialising) {
    Rig rig;
    rig.state.cancelRequested = true; // left over from the previous download
    rig.run(StartMode::Jump);
    ASSERT_GE(rig.view.log.size(), 2u);
    EXPECT_EQ(rig.view.log[0], "busy");
    EXPECT_EQ(rig.view.log[1], std::string("status: ") + texts::initializingPort);
    EXPECT_FALSE(rig.link.isOpen());
}

TEST(PortSetup, APortThatCannotBeOpenedEndsIdleWithoutSending) {
    // Position -1 and a port whose open fails both end Failed, showing the access error and then
    // idle, with nothing written.
    for (int position : {-1, 3}) {
        Rig rig;
        rig.view.port = position;
        rig.link.failOpen = position == 3;
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Failed);
        EXPECT_THAT(rig.view.log,
                    ElementsAre("busy", "status: Initializing the com port",
                                std::string("message: ") + texts::accessPortError, "idle"));
        EXPECT_EQ(rig.view.messages[0].icon, Icon::Exclamation);
        EXPECT_THAT(rig.link.writes, IsEmpty());
    }
}

// A port already open is closed first, then opened once for this run and closed at its end.
TEST(PortSetup, AnOpenPortIsClosedBeforeItIsConfigured) {
    Rig rig;
    rig.link.open_ = true;
    rig.run(StartMode::Jump);
    EXPECT_EQ(rig.link.opens, 1);
    EXPECT_FALSE(rig.link.isOpen());
}

TEST(PortSetup, ClosingFailureIsReportedByTheModesRoute) {
    TempFolder dir;
    const std::string package = dir.write("set.hct", "1\r\n\r\n\r\n");
    // With failClose set, the control-package route reports the close error, while the plain route
    // reports the access error.
    for (bool controlPackage : {false, true}) {
        Rig rig;
        rig.view.ticked[ContentBox::ControlPackage] = controlPackage;
        rig.view.fields[FileField::ControlPackage] = package;
        rig.link.open_ = true;
        rig.link.failClose = true;
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Failed);
        EXPECT_EQ(rig.messageTexts(),
                  std::vector<std::string>{controlPackage ? texts::closePortError
                                                          : texts::accessPortError});
        EXPECT_EQ(rig.view.log.back(), "idle");
    }
}

TEST(PortSetup, WaitForInputEndsOnTheThirdWholeSecond) {
    // A silent bootloader in wait mode: each ready request waits up to the third
    // whole-second boundary after it was sent (1 ms after the active character).
    const std::pair<Nanoseconds, Nanoseconds> cases[] = {
        {899ms, 2100ms}, // sent 0.9 s into a second: 2.1 s
        {0ms, 2999ms},   // sent just after a whole second: almost 3 s
        {999ms, 3000ms}, // sent on a whole second
    };
    for (const auto& [phase, expected] : cases) {
        Rig rig;
        rig.clock.phase = phase;
        rig.target.announceOnOpen = "^";
        rig.target.answersReady = false;
        EXPECT_EQ(rig.run(StartMode::Wait), Outcome::Failed);
        // Three writes are expected; the gap between the first two is the wait being measured.
        ASSERT_EQ(rig.link.writeTimes.size(), 3u);
        EXPECT_EQ(rig.link.writeTimes[1] - rig.link.writeTimes[0], expected);
    }
}

} // namespace
} // namespace korvel::test
