// Intel HEX data files are read whole before the port is touched.
#include "HexCheck.h"

#include "HexRecords.h"
#include "Rig.h"
#include "Texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvel::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes the text to file.hex in a fresh TempFolder and checks it with no destination, so only the
// file's own Intel HEX rules apply; dir stays alive until checkHexFile has returned.
HexFileCheck checkText(const std::string& text) {
    TempFolder dir;
    return checkHexFile(dir.write("file.hex", text));
}

// One broken file per rule: the label SCOPED_TRACE shows, the file text, and the problem expected
// first, given as its line counted from 1 and its wording.
struct BrokenCase {
    const char* rule;
    std::string file;
    HexProblem first;
};

TEST(HexCheck, EachRuleNamesTheLineAndWhatIsWrong) {
    // A sound end-of-file record and a sound four-byte data record, joined with CR LF into the
    // cases so that each file breaks only the rule it is named for.
    const std::string eof = ":00000001FF\r\n";
    const std::string data = ":0400000001020304F2\r\n";
    const BrokenCase cases[] = {
        {"hex digits only",
         ":04000000010G0304F2\r\n" + eof,
         {1, "character 13 is not a hex digit; a record holds only hex digits after its \":\""}},
        {"a blank inside a record is no digit either",
         data + ":00000001 FF\r\n",
         {2, "character 10 is not a hex digit; a record holds only hex digits after its \":\""}},
        {"shorter than any record",
         ":000001\r\n" + eof,
         {1, "the record has 7 characters; the shortest record has 11"}},
        {"byte count against length",
         ":0500000001020304F2\r\n" + eof,
         {1, "the record has 19 characters; its byte count 05 needs 21"}},
        {"odd length",
         ":0400000001020304F\r\n" + eof,
         {1, "the record has 18 characters; its byte count 04 needs 19"}},
        {"checksum", ":00000001FE\r\n", {1, "the checksum is FE; the record needs FF"}},
        {"record type",
         ":00000006FA\r\n" + eof,
         {1, "the record type is 06; the types are 00 to 05"}},
        {"extended linear address length",
         ":03000004080000F1\r\n" + eof,
         {1, "a type 04 record has byte count 03; it needs 02"}},
        {"extended segment address length",
         ":0100000210ED\r\n" + eof,
         {1, "a type 02 record has byte count 01; it needs 02"}},
        {"end-of-file record with data",
         ":01000001FFFF\r\n",
         {1, "a type 01 record has byte count 01; it needs 00"}},
        {"a second end-of-file record",
         eof + eof,
         {2, "a record follows the end-of-file record of line 1; nothing may follow it"}},
        {"data after the end",
         eof + "\r\n" + data,
         {3, "a record follows the end-of-file record of line 1; nothing may follow it"}},
        {"no end-of-file record",
         data + data + "\r\n",
         {3, "the file ends without an end-of-file record; it needs one as its last record"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        const HexFileCheck check = checkText(c.file);
        // Every line of these files is a record, so allRecords holds and the rules are enforced;
        // that is what refuses the file instead of sending it as it stands.
        EXPECT_TRUE(check.allRecords);
        EXPECT_TRUE(check.refused());
        // ASSERT ends this case before front() could be called on an empty list.
        ASSERT_FALSE(check.problems.empty());
        // Only the first problem is compared; later lines may add more.
        EXPECT_EQ(check.problems.front(), c.first);
    }
}

TEST(HexCheck, EveryFaultyLineIsNamedOnceAndTheEndOnlyOnce) {
    const HexFileCheck check = checkText(":00000001FE\r\n:00000001FF\r\n:00000001FF\r\n"
                                         ":00000001FF\r\n:0000000\r\n");
    EXPECT_THAT(check.problems,
                ElementsAre(HexProblem{1, "the checksum is FE; the record needs FF"},
                            HexProblem{3, "a record follows the end-of-file record of line 2; "
                                          "nothing may follow it"},
                            HexProblem{5, "the record has 8 characters; the shortest record has "
                                          "11"}));
}

TEST(HexCheck, GoodFilesPass) {
    const std::string extended = ":020000021000EC\n"     // extended segment address
                                 ":0400000300003800C1\n" // start segment address
                                 ":020000040800F2\n"     // extended linear address
                                 ":0400000001020304f2\n" // lower-case digits
                                 "\n"                    // empty lines are no records
                                 ":0400000508000131BD\n" // start linear address
                                 ":00000001FF";          // no terminator after the last
    // The two hexFile files end their lines with LF alone and CR alone; the extended file holds
    // every record type from 00 to 05.
    for (const std::string& file : {hexFile(40, "\n"), hexFile(40, "\r"), extended}) {
        const HexFileCheck check = checkText(file);
        EXPECT_TRUE(check.allRecords);
        EXPECT_THAT(check.problems, IsEmpty());
        EXPECT_FALSE(check.refused());
    }
}

// What the bootloader never sees is no damage: blanks and tabs after a record
// and DOS's end-of-file mark after the last one.
TEST(HexCheck, BlanksAfterRecordsAndAFinalCtrlZPass) {
    // The last file puts a blank and a Ctrl-Z (0x1A) after the end record, before the final LF.
    for (const std::string& file : {std::string(":0400000001020304F2 \t\r\n:00000001FF\t\r\n"),
                                    std::string(":0400000001020304F2\r\n:00000001FF\r\n\x1A"),
                                    std::string(":0400000001020304F2\r\n:00000001FF\x1A\x1A"),
                                    std::string(":0400000001020304F2\n:00000001FF \x1A\n")}) {
        const HexFileCheck check = checkText(file);
        EXPECT_TRUE(check.allRecords);
        EXPECT_THAT(check.problems, IsEmpty());
    }
}

TEST(HexCheck, ALineTooLongToReadIsNamedAndRefusesAnyFile) {
    // One character more than maxLineLength, the limit the message calls 64 KiB.
    const std::string tooLong(maxLineLength + 1, '0');
    for (const std::string& before :
         {std::string(":00000001FF\r\n\r\n"), std::string("text\r\n\r\n")}) {
        const HexFileCheck check = checkText(before + tooLong + "\r\n:00000001FF\r\n");
        EXPECT_TRUE(check.lineTooLong);
        EXPECT_TRUE(check.refused());
        EXPECT_EQ(check.refusal(), (HexProblem{0, "line 3 is longer than 64 KiB"}));
    }
}

// The end record is recognised by its type alone. An empty file, data records only, or plain text
// have none.
TEST(HexCheck, KnowsWhetherAnEndRecordIsThereSoundOrNot) {
    const std::pair<std::string, bool> cases[] = {
        {"", false},
        {":0400000001020304F2\r\n", false},
        {"notes\r\n", false},
        {":00000001FF\r\n", true},
        {":00000001FE\r\n", true}, // damaged, but the bootloader reads its type
    };
    for (const auto& [file, hasEnd] : cases)
        EXPECT_EQ(checkText(file).hasEndRecord, hasEnd) << file;
}

// Sound records, each with its line end.
std::string data(std::uint16_t address, int bytes) {
    using korvel::testing::HexBytes;
    // Every byte is 0x5A, and the trailing CR LF lets the helpers be concatenated straight into a
    // file.
    return korvel::testing::dataRecord(address, HexBytes(static_cast<std::size_t>(bytes), 0x5A)) +
           "\r\n";
}
std::string segment(std::uint16_t base) { // extended segment address: base * 16
    return korvel::testing::extendedSegmentAddressRecord(base) + "\r\n";
}
std::string linear(std::uint16_t upper) { // extended linear address: upper * 65536
    return korvel::testing::extendedLinearAddressRecord(upper) + "\r\n";
}

// Told the chip, the check knows where our bootloader writes: not into its own
// section, not beyond the memory, and not onto the EEPROM's last byte.
TEST(HexCheck, ToldTheChipItNamesRecordsTheBootloaderRefuses) {
    using Memory = HexDestination::Memory;
    // Pieces of the expected message for a record landing in the bootloader's section: first and
    // last byte address, then the section start and the chip.
    const std::string section = ", into the bootloader's section at ";
    const std::string refused = "; the bootloader never writes there and refuses the record";
    // Each case gives a chip name for chipNamed, the memory the file is meant for, the records
    // placed before the end record the loop appends, and every problem expected.
    struct Case {
        const char* chip;
        Memory memory;
        std::string records;
        std::vector<HexProblem> problems;
    } cases[] = {
        {"atmega328p", Memory::Flash, data(0, 16) + data(0x77F0, 16), {}},
        {"atmega328p",
         Memory::Flash,
         data(0x77FD, 4),
         {{1,
           "the record writes 0x77FD to 0x7800" + section + "0x7800 of the atmega328p" + refused}}},
        {"atmega328p",
         Memory::Flash,
         data(0x7FFE, 4),
         {{1, "the record writes 0x7FFE to 0x8001, beyond the 32 KiB of flash of the atmega328p "
              "(up to 0x7FFF)"}}},
        {"ATmega2560", Memory::Flash, segment(0x3000) + data(0xF7F0, 16), {}},
        {"atmega2560",
         Memory::Flash,
         linear(3) + data(0xF800, 4),
         {{2, "the record writes 0x3F800 to 0x3F803" + section + "0x3F800 of the atmega2560" +
                  refused}}},
        {"atmega1284p",
         Memory::Flash,
         segment(0x1F80) + data(0, 1) + linear(0) + data(0, 1),
         {{2, "the record writes 0x1F800 to 0x1F800" + section + "0x1F800 of the atmega1284p" +
                  refused}}},
        {"atmega644p",
         Memory::Flash,
         data(0xF7F0, 16) + data(0xF800, 16),
         {{2,
           "the record writes 0xF800 to 0xF80F" + section + "0xF800 of the atmega644p" + refused}}},
        {"atmega168",
         Memory::Eeprom,
         data(0x1FE, 4),
         {{1, "the record writes 0x01FE to 0x0201, beyond the 512 bytes of EEPROM of the "
              "atmega168 (up to 0x01FF)"}}},
        {"atmega168", Memory::Eeprom, data(0x1F0, 16), {}}, // the last byte is the application's
        {"atmega644p",
         Memory::Eeprom,
         data(0x800, 4),
         {{1, "the record writes 0x0800 to 0x0803, beyond the 2 KiB of EEPROM of the "
              "atmega644p (up to 0x07FF)"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        // Both "ATmega2560" and "atmega2560" must resolve, since the ASSERT runs for each.
        const ChipMemories* chip = chipNamed(c.chip);
        ASSERT_NE(chip, nullptr);
        TempFolder dir;
        // The end record is appended here so that no case fails for lacking one; HexDestination
        // pairs the chip with the memory the addresses are measured against.
        const HexFileCheck check = checkHexFile(
            dir.write("file.hex", c.records + ":00000001FF\r\n"), HexDestination{*chip, c.memory});
        // Problems are compared whole, so an empty expectation means every byte lies inside the
        // memory and outside the section.
        EXPECT_EQ(check.problems, c.problems);
    }
    // A name chipNamed does not know gives nullptr.
    EXPECT_EQ(chipNamed("atmega8"), nullptr);
}

// None of these files is all records: a text line, a line "- :0000", a Ctrl-Z followed by more
// lines, or no record at all. Such a file is not refused, though problems still lists what
// checking it alone finds.
TEST(HexCheck, AFileThatIsNotAllRecordsIsNotHeldToTheRules) {
    for (const std::string& file :
         {std::string("hello\r\n:00000001FE\r\n"), std::string(":00000001FE\r\n- :0000\r\n"),
          std::string(":00000001FE\r\n\x1A\r\n:00000001FF\r\n"), // Ctrl-Z ends only the file
          std::string(""), std::string("\r\n\r\n")}) {
        const HexFileCheck check = checkText(file);
        EXPECT_FALSE(check.allRecords);
        EXPECT_FALSE(check.refused());
        EXPECT_FALSE(check.problems.empty()); // what a check of the file on its own says
    }
}

TEST(HexCheck, AFileTooLongForTheLineCounterIsRefusedAtItsFirstLineTooMany) {
    const HexFileCheck largest = checkText(hexFile(32766)); // 32,767 lines
    EXPECT_THAT(largest.problems, IsEmpty());
    const HexFileCheck tooLong = checkText(hexFile(32767));
    EXPECT_THAT(tooLong.problems,
                ElementsAre(HexProblem{32768, "the file has 32,768 lines or more; at most "
                                              "32,767 can be sent"}));
}

TEST(HexCheck, MessagesNameTheFileAndTheLine) {
    EXPECT_EQ(describeHexProblem("app.hex", {17, "the checksum is 3A; the record needs 3B"}),
              "app.hex, line 17: the checksum is 3A; the record needs 3B.");
    EXPECT_EQ(describeHexProblem("empty.hex", {0, "the file holds no records"}),
              "empty.hex: the file holds no records.");
}

// A missing path and a directory both throw FileError instead of returning a check with problems.
TEST(HexCheck, AnUnreadableFileIsAFileError) {
    TempFolder dir;
    EXPECT_THROW(checkHexFile((dir.path() / "gone.hex").string()), FileError);
    EXPECT_THROW(checkHexFile(dir.path().string()), FileError);
}

// The download's own check, before the port.

// Sixteen good records, then one whose checksum is 3A where the record needs 3B.
std::string fileBrokenAtLine17() {
    const std::string good = hexFile(16);
    return good.substr(0, good.rfind(":00000001FF")) + ":01000000C43A\r\n:00000001FF\r\n";
}

// In both start modes the refusal must come before the link is opened.
TEST(HexCheckStage, ABrokenRecordEndsTheDownloadBeforeThePortIsTouched) {
    for (StartMode mode : {StartMode::Jump, StartMode::Wait}) {
        FileRig rig;
        rig.flash(fileBrokenAtLine17());
        EXPECT_EQ(rig.run(mode), Outcome::Refused);
        EXPECT_EQ(rig.result.reason, EndReason::BadHexFile);
        const std::string name = rig.view.fields[FileField::Application];
        // The message is describeHexProblem's text followed by the nothing-sent sentence; the log
        // then moves focus to browsing.
        EXPECT_THAT(rig.view.log,
                    ElementsAre("message: " + name +
                                    ", line 17: the checksum is 3A; the record needs 3B. "
                                    "Nothing was sent.",
                                "focus browse"));
        EXPECT_EQ(rig.view.messages[0].icon, Icon::None);
        EXPECT_EQ(rig.view.messages[0].buttons, Buttons::Ok);
        EXPECT_EQ(rig.view.messages[0].title, "Korvel_Bootloader - V 2.1");
        // No open and no write: the port was never touched.
        EXPECT_EQ(rig.link.opens, 0);
        EXPECT_THAT(rig.link.writes, IsEmpty());
    }
}

TEST(HexCheckStage, EveryFileOfTheDownloadIsCheckedInSendingOrder) {
    FileRig both;
    // Both files are broken, yet the EEPROM file's problem is reported, since it is checked first,
    // as it is sent first.
    both.eeprom(":00000001FE\r\n");
    both.flash(":00000001FD\r\n");
    EXPECT_EQ(both.run(StartMode::Jump), Outcome::Refused);
    EXPECT_EQ(both.messageTexts()[0], both.view.fields[FileField::Eeprom] +
                                          ", line 1: the checksum is FE; the record needs FF." +
                                          texts::nothingSent);

    FileRig flashOnly;
    // A sound EEPROM file does not let a broken flash file through; the refusal still comes before
    // any open.
    flashOnly.eeprom(hexFile(2));
    flashOnly.flash(":00000001FD\r\n");
    EXPECT_EQ(flashOnly.run(StartMode::Jump), Outcome::Refused);
    EXPECT_EQ(flashOnly.link.opens, 0);

    // The control package lists app.hex, and the file it names is checked the same way, here in
    // wait mode.
    FileRig package;
    package.view.ticked[ContentBox::ControlPackage] = true;
    package.view.fields[FileField::ControlPackage] =
        package.dir.write("set.hct", "1.3\r\napp.hex\r\n\r\n");
    package.dir.write("app.hex", ":00000001FE\r\n");
    EXPECT_EQ(package.run(StartMode::Wait), Outcome::Refused);
    EXPECT_EQ(package.result.reason, EndReason::BadHexFile);
    EXPECT_EQ(package.link.opens, 0);
}

TEST(HexCheckStage, FilesOutsideTheRulesGoOutAsTheyStand) {
    FileRig notHex; // a text line among the records: not Intel HEX, sent unchecked
    notHex.flash("# built by hand\r\n:00000001FE\r\n");
    // The target's verdict callback gives the same reply on every call, whatever its arguments.
    notHex.target.verdict = [](int, const std::string&, int) { return std::string("@#"); };
    notHex.run(StartMode::Jump);
    EXPECT_EQ(notHex.link.opens, 1);
    // Lines go out without their terminators, so the text line and the record appear back to back
    // on the wire.
    EXPECT_NE(notHex.wire().find("# built by hand:00000001FE"), std::string::npos);

    FileRig unchecked; // the check turned off, for testing a bootloader's own checks
    // With checkHexFiles false a record with a bad checksum is sent and the run succeeds, one
    // write per line without its line end.
    unchecked.settings.checkHexFiles = false;
    unchecked.flash(":00000001FE\r\n");
    unchecked.target.verdict = [](int, const std::string&, int) { return std::string("@#"); };
    EXPECT_EQ(unchecked.run(StartMode::Jump), Outcome::Succeeded);
    EXPECT_EQ(unchecked.lineWrites(), std::vector<std::string>{":00000001FE"});
}

TEST(HexCheckStage, TheLargestFileThatCanBeSentPassesAndOneLineMoreIsRefused) {
    FileRig tooLong;
    // 32,767 data records plus the end record make 32,768 lines, one too many, so nothing is
    // opened.
    tooLong.flash(hexFile(32767));
    EXPECT_EQ(tooLong.run(StartMode::Jump), Outcome::Refused);
    EXPECT_EQ(tooLong.link.opens, 0);
    EXPECT_EQ(tooLong.messageTexts()[0], tooLong.view.fields[FileField::Application] +
                                             ", line 32768: the file has 32,768 lines or more; "
                                             "at most 32,767 can be sent." +
                                             texts::nothingSent);
}

// The bootloader takes records for EEPROM until the EEPROM file's end record:
// without one, the flash file after it would be written into EEPROM.
TEST(HexCheckStage, AnEepromFileWithoutAnEndRecordIsRefusedWhenAFlashFileFollows) {
    // Each EEPROM file lacks an end record: empty, data only, or text only.
    const std::pair<const char*, std::string> files[] = {
        {"empty", ""},
        {"no end record", ":0400000001020304F2\r\n"},
        {"no records at all", "EEPROM contents\r\n"},
    };
    // This rule holds even with checkHexFiles off, so both settings are run.
    for (const bool checked : {true, false}) {
        for (const auto& [what, file] : files) {
            SCOPED_TRACE(std::string(what) + (checked ? ", checked" : ", unchecked"));
            FileRig rig;
            rig.settings.checkHexFiles = checked;
            rig.eeprom(file);
            rig.flash(hexFile(2));
            EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Refused);
            EXPECT_EQ(rig.result.reason, EndReason::BadHexFile);
            const std::string name = rig.view.fields[FileField::Eeprom];
            // A HEX file the check reads names its own first problem.
            if (checked && std::string(what) == "no end record") continue;
            // For the case skipped above, the check reports its own first problem, the missing end
            // record, in its own words; the skip also passes over the opens check.
            EXPECT_EQ(rig.messageTexts(),
                      std::vector<std::string>{name + ": " + texts::eepromWithoutEnd + "." +
                                               texts::nothingSent});
            EXPECT_EQ(rig.link.opens, 0);
        }
    }
    FileRig alone; // with no flash file after it, an empty EEPROM file harms nothing
    alone.eeprom("");
    alone.target.verdict = [](int, const std::string&, int) { return std::string("@#"); };
    alone.run(StartMode::Jump);
    EXPECT_EQ(alone.link.opens, 1);
}

// The file is not records, yet a line over maxLineLength still refuses it. The reason is
// DataFileUnreadable, not BadHexFile, and the message has no line prefix because the problem
// belongs to the file.
TEST(HexCheckStage, ALineTooLongToSendIsRefusedBeforeThePort) {
    FileRig rig;
    rig.flash("notes\r\n" + std::string(maxLineLength + 1, 'x') + "\r\n");
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Refused);
    EXPECT_EQ(rig.result.reason, EndReason::DataFileUnreadable);
    EXPECT_EQ(rig.messageTexts(),
              std::vector<std::string>{rig.view.fields[FileField::Application] +
                                       ": line 2 is longer than 64 KiB." + texts::nothingSent});
    EXPECT_EQ(rig.link.opens, 0);
}

} // namespace
} // namespace korvel::test
