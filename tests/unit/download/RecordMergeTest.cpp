/*
 * Tests mergeRecords, which rewrites a list of Intel HEX lines so that data records continuing one
 * another in address become records of at most mergedRecordBytes that never cross a multiple of
 * it. Start addresses, segment addresses and lines that do not decode stay where they stand.
 * Extended linear address records that no data record needs are dropped, and those where the upper
 * address changes are kept. It also tests decodeHexLine and encodeHexLine, which build every
 * expected line here.
 */
#include "RecordMerge.h"

#include "HexLine.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using Lines = std::vector<std::string>;

// A data record of `count` bytes at `offset` whose bytes tell the absolute
// address they belong to, so a merged record is right only with the right bytes.
std::string data(unsigned offset, unsigned count, unsigned base = 0) {
    // Type, 16-bit offset and data bytes; encodeHexLine adds byte count and checksum.
    HexLineRecord record{dataRecordType, static_cast<std::uint16_t>(offset), {}};
    for (unsigned i = 0; i < count; ++i)
        record.data.push_back(static_cast<std::uint8_t>((base + offset + i) * 7 >> 3));
    return encodeHexLine(record);
}
std::string linear(unsigned upper) {
    // The upper address is stored as two bytes, high byte first.
    return encodeHexLine({extendedLinearRecordType, 0,
                          {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)}});
}
std::string segment(unsigned paragraph) {
    return encodeHexLine(
        {extendedSegmentRecordType, 0,
         {static_cast<std::uint8_t>(paragraph >> 8), static_cast<std::uint8_t>(paragraph)}});
}
const std::string end = ":00000001FF";
const std::string startLinear = ":0400000508000131BD";

Lines records(unsigned from, unsigned to, unsigned size) { // [from, to) in records of `size`
    Lines lines;
    for (unsigned a = from; a < to; a += size)
        lines.push_back(data(a, size));
    return lines;
}
// Concatenates line lists so cases can mix records() with single lines.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 200 bytes at 0x10 split at 0x80 into 0x80 - 0x10 = 112 bytes and 88. Records at 0x20, then 0,
// then 0x10 give two records, because a record joins only the run just before it in the file.
TEST(RecordMerge, RunsBecomeRecordsThatNeverCrossA128ByteBoundary) {
    struct Case {
        const char* what;
        Lines file;
        Lines merged;
    } cases[] = {
        {"an empty file", {}, {}},
        {"the end record alone", {end}, {end}},
        {"contiguous records", records(0, 0x120, 16) + Lines{end},
         {data(0, 128), data(0x80, 128), data(0x100, 32), end}},
        {"a record straddling a boundary", {data(0x70, 32), end},
         {data(0x70, 16), data(0x80, 16), end}},
        {"a record longer than 128 bytes", {data(0x10, 200), end},
         {data(0x10, 112), data(0x80, 88), end}},
        {"a gap", {data(0, 16), data(0x20, 16), end}, {data(0, 16), data(0x20, 16), end}},
        {"out of order", {data(0x20, 16), data(0, 16), data(0x10, 16), end},
         {data(0x20, 16), data(0, 32), end}},
        {"an empty data record writes nothing", {data(0, 16), data(0x10, 0), data(0x10, 16), end},
         {data(0, 32), end}},
        {"start addresses stay in order", {data(0, 16), startLinear, data(0x10, 16), end},
         {data(0, 16), startLinear, data(0x10, 16), end}},
        {"a line that is no record stays as it stands",
         {data(0, 16), ":0400000001020304F3", data(0x10, 16), end},
         {data(0, 16), ":0400000001020304F3", data(0x10, 16), end}},
        {"a run across 64 KiB gets its upper address",
         {data(0xFFC0, 32), data(0xFFE0, 32), linear(1), data(0, 16, 0x10000), end},
         {data(0xFFC0, 64), linear(1), data(0, 16, 0x10000), end}},
        {"an upper address no record needs is left out",
         {linear(0), data(0, 16), data(0x10, 16), end}, {data(0, 32), end}},
        {"segment addresses stay segment addresses",
         {segment(0x1000), data(0, 16, 0x10000), data(0x10, 16, 0x10000), end},
         {segment(0x1000), data(0, 32, 0x10000), end}},
        {"back below 64 KiB", {linear(1), data(0, 16, 0x10000), linear(0), data(0x100, 16), end},
         {linear(1), data(0, 16, 0x10000), linear(0), data(0x100, 16), end}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Lines merged = mergeRecords(c.file);
        EXPECT_EQ(merged, c.merged);
        for (const auto& line : merged) {
            const auto record = decodeHexLine(line);
            // The only line allowed to fail decoding is the record with the wrong checksum, which
            // merging passes through untouched.
            ASSERT_TRUE(record || line == ":0400000001020304F3") << line;
            if (record && record->type == dataRecordType) {
                // For data(0x70, 16): 0x70 % 128 = 112, and 112 + 16 = 128 still fits.
                EXPECT_LE(record->offset % mergedRecordBytes + record->data.size(),
                          mergedRecordBytes);
            }
        }
    }
}

// Decoding accepts lower-case digits and encoding writes upper case. A bad checksum, an odd
// length, type 06, a non-hex digit, a missing colon or an empty line each give no record.
TEST(HexLine, DecodesOnlySoundRecordsAndEncodesThemBack) {
    const auto record = decodeHexLine(":0400000001020304f2");
    ASSERT_TRUE(record);
    EXPECT_EQ(*record, (HexLineRecord{dataRecordType, 0, {1, 2, 3, 4}}));
    EXPECT_EQ(encodeHexLine(*record), ":0400000001020304F2");
    for (const char* broken : {":0400000001020304F3", ":0400000001020304F", ":00000006FA",
                               ":040000000102030GF2", "0400000001020304F2", ""})
        EXPECT_FALSE(decodeHexLine(broken)) << broken;
}

} // namespace
} // namespace korvel
