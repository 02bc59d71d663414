/*
 * Checks what the downloader decides before it opens the port: which file kind it plans, which
 * marker characters it chooses, and which field selections it refuses. Most cases make opening the
 * port fail, so nothing past the selection runs. The last test starts a second download from
 * inside the first one's event processing.
 */
#include "Rig.h"
#include "Texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvel::test {
namespace {

using ::testing::ElementsAre;

struct SelectionCase {
    bool flash, eeprom;
    const char* application;
    const char* eepromFile;
    FileKind fileKind;
    const char* refusal; // nullptr: the download goes on to the port
};

TEST(Selection, StandardModePlansTheFilesAndChecksTheirFields) {
    // Empty field texts and texts of one character are refused for each ticked box. fileKind is
    // set even then, and it is Eeprom whenever that box is ticked.
    const SelectionCase cases[] = {
        {true, true, "a.hex", "e.eep", FileKind::Eeprom, nullptr},
        {true, false, "a.hex", "", FileKind::Flash, nullptr},
        {false, true, "", "e.eep", FileKind::Eeprom, nullptr},
        {false, false, "", "", FileKind::None, nullptr},
        {true, true, "", "", FileKind::Eeprom, texts::selectApplication},
        {true, true, "a.hex", "e", FileKind::Eeprom, texts::selectEeprom},
        {true, false, "a", "e.eep", FileKind::Flash, texts::selectApplication},
        {false, true, "a.hex", "", FileKind::Eeprom, texts::selectEeprom},
        // One character, whatever its bytes: UTF-8 "ö" refused, 8-bit "\xF6x" is two.
        {true, false, "\xC3\xB6", "", FileKind::Flash, texts::selectApplication},
        {true, false, "\xF6x", "", FileKind::Flash, nullptr},
        {true, false, "\xC3\xB6x", "", FileKind::Flash, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.application) + "|" + c.eepromFile);
        Rig rig;
        rig.view.ticked[ContentBox::Flash] = c.flash;
        rig.view.ticked[ContentBox::Eeprom] = c.eeprom;
        rig.view.fields[FileField::Application] = c.application;
        rig.view.fields[FileField::Eeprom] = c.eepromFile;
        rig.link.failOpen = true; // stop at the port: only the selection is under test

        const Outcome outcome = rig.run(StartMode::Jump);

        EXPECT_EQ(rig.state.fileKind, c.fileKind);
        // Standard mode sets these markers whether or not the selection is refused.
        EXPECT_EQ(rig.state.markers.readyReply, "!");
        EXPECT_EQ(rig.state.markers.activeChar, "^");
        EXPECT_EQ(rig.state.markers.foreignActiveChar, "(");
        if (c.refusal) {
            EXPECT_EQ(outcome, Outcome::Refused);
            EXPECT_THAT(rig.view.log,
                        ElementsAre(std::string("message: ") + c.refusal, "focus browse"));
            // A refusal shows no icon, uses the view's caption as its title and opens nothing.
            EXPECT_EQ(rig.view.messages[0].icon, Icon::None);
            EXPECT_EQ(rig.view.messages[0].title, "Korvel_Bootloader - V 2.1");
            EXPECT_EQ(rig.link.opens, 0);
        } else {
            // An accepted selection goes on to the port, and the port's failure is the first
            // message.
            EXPECT_EQ(outcome, Outcome::Failed);
            EXPECT_EQ(rig.messageTexts()[0], texts::accessPortError);
        }
    }
}

TEST(Selection, ControlPackageModeNeedsAControlFile) {
    for (const char* field : {"", "x"}) {
        Rig rig;
        rig.view.ticked[ContentBox::ControlPackage] = true;
        rig.view.fields[FileField::ControlPackage] = field;
        // Control package mode refuses a one-character name as well as an empty one, and it swaps
        // the active characters of standard mode.
        EXPECT_EQ(rig.run(StartMode::Wait), Outcome::Refused);
        EXPECT_THAT(rig.view.log,
                    ElementsAre("message: Please, Select Control file ! ", "focus browse"));
        EXPECT_EQ(rig.state.markers.readyReply, ")");
        EXPECT_EQ(rig.state.markers.activeChar, "(");
        EXPECT_EQ(rig.state.markers.foreignActiveChar, "^");
    }
}

TEST(Selection, MarkersStartAtTheirDefaults) {
    const MarkerSet markers;
    EXPECT_EQ(markers.readyReply, "?");
    EXPECT_EQ(markers.activeChar, "^");
    EXPECT_EQ(markers.foreignActiveChar, "^");
}

TEST(Selection, TickCountStopsAtFive) {
    DownloadState state;
    for (int i = 0; i < 100; ++i)
        state.tick();
    // However often it ticks, the count stops at five.
    EXPECT_EQ(state.tickCount, 5);
}

TEST(Selection, ASecondStartDuringADownloadIsIgnored) {
    Rig rig;
    rig.view.ticked[ContentBox::Flash] = true;
    rig.view.fields[FileField::Application] = "a.hex";
    // Without an answer to the jump the first download keeps waiting, so its event processing runs
    // and the nested start happens there.
    rig.target.answersJump = false;
    Outcome inner = Outcome::Failed;
    bool started = false;
    rig.view.onEvents = [&] {
        if (started) return;
        started = true;
        // The nested Downloader shares state, view, link and clock with the running one.
        Downloader second(rig.state, rig.view, rig.link, rig.clock);
        inner = second.run(StartMode::Wait).outcome;
    };
    rig.run(StartMode::Jump);
    EXPECT_EQ(inner, Outcome::Ignored);
    // Once the outer download ends, downloadRunning is false again.
    EXPECT_FALSE(rig.state.downloadRunning);
}

} // namespace
} // namespace korvel::test
