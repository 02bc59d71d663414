// One reader of a data file's lines for the HEX check and the transfer: what
// the check reads is what the bootloader gets, and nothing after a file's end.
#include "DataLines.h"

#include "HexCheck.h"
#include "Rig.h"
#include "Texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvel::test {
namespace {

using ::testing::IsEmpty;
using Lines = std::vector<std::string>;

const std::string data = ":0400000001020304F2";
const std::string end = ":00000001FF";

Lines readLines(const std::string& path) {
    DataFileLines file(path);
    Lines lines;
    for (std::string line; file.next(line);)
        lines.push_back(line);
    return lines;
}

Lines nonEmpty(const Lines& lines) {
    Lines sent;
    for (const auto& line : lines)
        if (!line.empty()) sent.push_back(line);
    return sent;
}

struct ReaderCase {
    const char* what;
    std::string file;
    Lines lines; // as read, empty ones included
};

const ReaderCase readerCases[] = {
    {"CR LF", data + "\r\n" + end + "\r\n", {data, end}},
    {"LF", data + "\n" + end + "\n", {data, end}},
    {"CR", data + "\r" + end, {data, end}},
    {"a UTF-8 byte order mark", "\xEF\xBB\xBF" + data + "\r\n" + end + "\r\n", {data, end}},
    {"blanks alone in the middle", data + "\r\n \t\r\n" + end + "\r\n", {data, "", end}},
    {"blanks alone at the end", data + "\r\n" + end + "\r\n \t", {data, end, ""}},
    {"indented records", "  " + data + "\t\r\n\t " + end + " \r\n", {data, end}},
    {"a Ctrl-Z line at the end", data + "\r\n" + end + "\r\n\x1A", {data, end, ""}},
    {"Ctrl-Z behind the end record", data + "\r\n" + end + " \x1A\x1A", {data, end}},
};

TEST(DataFileLines, DropWhatBelongsToNoRecord) {
    for (const auto& c : readerCases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        EXPECT_EQ(readLines(dir.write("f.hex", c.file)), c.lines);
    }
}

TEST(DataFileLines, KeepALineThatIsNoRecordAsItStands) {
    const std::pair<std::string, Lines> cases[] = {
        {" notes \t\r\n" + end, {" notes \t", end}},
        {data + "\r\n\xEF\xBB\xBF" + end,
         {data, "\xEF\xBB\xBF" + end}}, // a mark only starts a file
        {"text\x1A", {"text\x1A"}},     // Ctrl-Z ends a HEX file only
    };
    for (const auto& [file, lines] : cases) {
        TempFolder dir;
        EXPECT_EQ(readLines(dir.write("f.hex", file)), lines);
    }
}

TEST(DataFileLines, RewindStartsAgainWithTheByteOrderMark) {
    TempFolder dir;
    DataFileLines file(dir.write("f.hex", "\xEF\xBB\xBF" + data + "\r\n" + end));
    std::string line;
    ASSERT_TRUE(file.next(line));
    file.rewind();
    ASSERT_TRUE(file.next(line));
    EXPECT_EQ(line, data);
}

// The check passes each file, and the download sends exactly the records it read.
TEST(DataFileLines, TheCheckAndTheDownloadReadTheSameLines) {
    for (const auto& c : readerCases) {
        SCOPED_TRACE(c.what);
        FileRig rig;
        rig.flash(c.file);
        const HexFileCheck check = checkHexFile(rig.view.fields[FileField::Application]);
        EXPECT_TRUE(check.allRecords);
        EXPECT_THAT(check.problems, IsEmpty());
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Succeeded);
        EXPECT_EQ(rig.lineWrites(), nonEmpty(c.lines));
        EXPECT_EQ(rig.messageTexts(), Lines{texts::flashSuccess});
    }
}

// Blanks after the end used to go to the application the bootloader had
// started, and blanks among the records to the bootloader, stalling it.
TEST(DataFileLines, BlankLinesNeverReachTheWire) {
    FileRig rig;
    rig.settings.checkHexFiles = false;
    const std::string file = hexFile(100);
    const auto middle = file.find(":100320"); // record 51
    rig.flash(file.substr(0, middle) + "  \r\n" + file.substr(middle) + " \t");
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Succeeded);
    EXPECT_EQ(rig.lineWrites().size(), 101u);
    EXPECT_EQ(rig.wire().find_first_of(" \t"), std::string::npos);
}

// Two files joined with cat: the bootloader ends the first at its end record
// and would take the rest for the next file's memory.
TEST(FileEnd, NothingAfterTheFirstEndRecordIsSent) {
    const std::string joined = hexFile(2) + hexFile(1);
    const std::string flashFile = hexFile(3);
    auto linesOf = [](const std::string& file) {
        Lines lines;
        std::size_t start = 0;
        for (std::size_t at; (at = file.find("\r\n", start)) != std::string::npos; start = at + 2)
            lines.push_back(file.substr(start, at - start));
        return lines;
    };
    for (const std::string& before : {std::string(), std::string("# joined by hand\r\n")}) {
        SCOPED_TRACE(before.empty() ? "unchecked" : "no Intel HEX to the check");
        FileRig rig;
        rig.settings.checkHexFiles = before.empty() ? false : true;
        rig.eeprom(before + joined);
        rig.flash(flashFile);
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Succeeded);
        Lines expected = linesOf(hexFile(2));
        for (const auto& line : linesOf(flashFile))
            expected.push_back(line);
        EXPECT_EQ(rig.lineWrites(), expected);
    }

    FileRig checked;
    checked.eeprom(joined);
    checked.flash(flashFile);
    EXPECT_EQ(checked.run(StartMode::Jump), Outcome::Refused);
    EXPECT_EQ(checked.messageTexts(),
              Lines{checked.view.fields[FileField::Eeprom] +
                    ", line 4: a record follows the end-of-file record of line 3; nothing may "
                    "follow it." +
                    texts::nothingSent});
    EXPECT_EQ(checked.link.opens, 0);
}

// What avr-objcopy writes as the .eep of a program without EEPROM data, given
// as the flash file by mistake.
TEST(FlashFileWithoutData, TheCheckRefusesItAsAFlashFileOnly) {
    const std::string emptyFile = "\xEF\xBB\xBF" + end + "\r\n";
    EXPECT_EQ(checkHexFile(TempFolder().write("x.eep", emptyFile), HexMemory::Eeprom).problems,
              std::vector<HexProblem>{});
    FileRig rig;
    rig.flash(":020000040000FA\r\n:0000000000\r\n" + end); // an address, an empty record
    EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Refused);
    EXPECT_EQ(rig.result.reason, EndReason::BadHexFile);
    EXPECT_EQ(rig.messageTexts(),
              Lines{rig.view.fields[FileField::Application] +
                    ": the flash file holds no data records; is it the EEPROM file?" +
                    texts::nothingSent});
    EXPECT_EQ(rig.link.opens, 0);

    FileRig eepromOnly;
    eepromOnly.eeprom(emptyFile);
    EXPECT_EQ(eepromOnly.run(StartMode::Jump), Outcome::Succeeded);
}

// Unchecked, the bootloader's end marker alone says it still waits for a
// whole application; the download says why.
TEST(FlashFileWithoutData, ItsEndMarkerAloneIsExplained) {
    struct Case {
        std::string file;
        EndReason reason;
        std::string below;
    } cases[] = {
        {end + "\r\n", EndReason::FlashFileWithoutData, texts::flashFileWithoutData},
        {hexFile(1), EndReason::EndNotConfirmed, texts::endNotConfirmed},
    };
    for (const auto& c : cases) {
        FileRig rig;
        rig.settings.checkHexFiles = false;
        rig.flash(c.file);
        rig.target.endOfFileReply = "#";
        EXPECT_EQ(rig.run(StartMode::Jump), Outcome::Failed);
        EXPECT_EQ(rig.result.reason, c.reason);
        ASSERT_EQ(rig.view.messages.size(), 1u);
        EXPECT_EQ(rig.view.messages[0].text, texts::fileError);
        EXPECT_EQ(rig.view.messages[0].informativeText, c.below);
    }
}

} // namespace
} // namespace korvel::test
