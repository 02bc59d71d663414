/*
 * Checks how single Intel HEX record lines are parsed. parseRecord must sort each line of a table
 * into valid or one problem kind, and must decode a data record's type, offset and bytes.
 * expectedRecordLength must predict a whole record's character count from its two length digits
 * alone. The last test ties the checksum-building helpers to the literal records the table uses.
 */
#include "HexRecord.h"

#include "HexRecords.h"

#include <gtest/gtest.h>

namespace korvel::hex {
namespace {

namespace test = korvel::testing;

struct RecordCase {
    const char* text;
    RecordProblem problem;
};

// Lets gtest show each case as its quoted text, so the empty-string row still shows in test names
// and failure messages.
void PrintTo(const RecordCase& c, std::ostream* out) {
    *out << '"' << c.text << '"';
}

class RecordProblems : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordProblems, AreRecognised) {
    // The record text is streamed after the check so a failure names the row, not just the two
    // problem values.
    EXPECT_EQ(parseRecord(GetParam().text).problem, GetParam().problem) << GetParam().text;
}

// In the first row the bytes 03 00 30 00 02 33 7A sum to 0xE2, so the checksum is 0x1E. A length
// byte that disagrees with the digits, extra digits or an odd digit count give BadLength. A length
// the record type does not allow gives BadFieldLength, such as one byte in an end-of-file record
// or one byte instead of two in a type 02 record.
INSTANTIATE_TEST_SUITE_P(
    Table, RecordProblems,
    ::testing::Values(RecordCase{":0300300002337A1E", RecordProblem::None},
                      RecordCase{":0300300002337a1e", RecordProblem::None},
                      RecordCase{":00000001FF", RecordProblem::None},
                      RecordCase{":020000021000EC", RecordProblem::None},
                      RecordCase{":0400000500001234B1", RecordProblem::None},
                      RecordCase{"", RecordProblem::Malformed},
                      RecordCase{"0300300002337A1E", RecordProblem::Malformed},
                      RecordCase{":00000001", RecordProblem::Malformed},
                      RecordCase{":0300300002337A1F", RecordProblem::BadChecksum},
                      RecordCase{":0300300002337G1E", RecordProblem::BadHexDigit},
                      RecordCase{":0400300002337A1E", RecordProblem::BadLength},
                      RecordCase{":0300300002337A1E00", RecordProblem::BadLength},
                      RecordCase{":0300300002337A1E0", RecordProblem::BadLength},
                      RecordCase{":01000001AA54", RecordProblem::BadFieldLength},
                      RecordCase{":0100000200FD", RecordProblem::BadFieldLength},
                      RecordCase{":00000006FA", RecordProblem::UnsupportedType}));

TEST(HexRecord, FieldsAreDecoded) {
    const auto parsed = parseRecord(":0300300002337A1E");
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.record.kind(), RecordType::Data);
    EXPECT_EQ(parsed.record.offset, 0x0030);
    EXPECT_EQ(parsed.record.data, (std::vector<std::uint8_t>{0x02, 0x33, 0x7A}));
}

TEST(HexRecord, LengthIsKnownFromTheLengthDigits) {
    // Length 0x10 is 16 data bytes: one colon plus two digits for each of 1 + 2 + 1 + 16 + 1 bytes
    // gives 43, and zero data bytes give 11.
    EXPECT_EQ(expectedRecordLength(":10"), 43u);
    EXPECT_EQ(expectedRecordLength(":00000001FF"), 11u);
    EXPECT_EQ(expectedRecordLength(":1"), std::nullopt);
    EXPECT_EQ(expectedRecordLength(":G0"), std::nullopt);
    EXPECT_EQ(expectedRecordLength("*10"), std::nullopt);
}

TEST(HexRecord, TestRecordsCarryTheirChecksum) {
    EXPECT_EQ(test::dataRecord(0x0030, {0x02, 0x33, 0x7A}), ":0300300002337A1E");
    EXPECT_EQ(test::hexRecord(0x02, 0, {0x10, 0x00}), ":020000021000EC");
}

} // namespace
} // namespace korvel::hex
