/*
 * Checks how text lines are split and read. readTextLine ends a line at CR, at LF or at CR LF,
 * keeps every other byte, and fails past maxLineLength. LineReader reads a file's lines in turn
 * and can rewind to the first. It throws FileError when the file cannot be opened or is read past
 * its end.
 */
#include "LineReader.h"

#include "Rig.h"

#include <gtest/gtest.h>
#include <sstream>

namespace korvel {
namespace {

std::vector<std::string> linesOf(const std::string& bytes) {
    std::stringbuf in(bytes);
    std::vector<std::string> lines;
    std::string line;
    while (readTextLine(in, line))
        lines.push_back(line);
    return lines;
}

TEST(TextLines, EndAtCrCrLfOrLfAlone) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(linesOf("a\r\nb\r\n"), (Lines{"a", "b"}));
    EXPECT_EQ(linesOf("a\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(linesOf("a\rb\r"), (Lines{"a", "b"}));
    EXPECT_EQ(linesOf("a\r\nb"), (Lines{"a", "b"})); // last line needs no terminator
    EXPECT_EQ(linesOf("a\r\n\r\nb\n\n"), (Lines{"a", "", "b", ""}));
    // LF ends the first line and the lone CR ends the second; only CR directly followed by LF
    // counts as one terminator.
    EXPECT_EQ(linesOf("\n\r"), (Lines{"", ""})); // LF then CR: two empty lines
    EXPECT_EQ(linesOf(""), Lines{});
    // The length argument keeps the NUL, where a plain literal would stop.
    EXPECT_EQ(linesOf(std::string("a\0b\r\n", 5)), (Lines{std::string("a\0b", 3)}));
}

TEST(TextLines, ALineLongerThanAFileMayHoldFails) {
    const std::string longest(maxLineLength, 'x');
    EXPECT_EQ(linesOf(longest + "\r\nb"), (std::vector<std::string>{longest, "b"}));
    // maxLineLength characters still pass; one more throws.
    EXPECT_THROW(linesOf(longest + "x\r\n"), FileError);
}

TEST(LineReader, ReadsRewindsAndFailsPastTheEnd) {
    test::TempFolder dir;
    LineReader reader(dir.write("f.hex", "one\r\ntwo"));
    EXPECT_EQ(reader.readLine(), "one");
    EXPECT_EQ(reader.readLine(), "two");
    EXPECT_TRUE(reader.atEnd());
    EXPECT_THROW(reader.readLine(), FileError);
    reader.rewind();
    EXPECT_EQ(reader.readLine(), "one");
}

TEST(LineReader, RefusesWhatIsNotAReadableFile) {
    test::TempFolder dir;
    EXPECT_THROW(LineReader((dir.path() / "missing.hex").string()), FileError);
    EXPECT_THROW(LineReader(dir.path().string()), FileError);
    EXPECT_THROW(LineReader(""), FileError);
}

} // namespace
} // namespace korvel
