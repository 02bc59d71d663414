// The Intel HEX text the tests, fuzzers and benchmarks make their files with:
// were it wrong, their files would fail for a reason nobody meant.
#include "HexRecords.h"

#include "HexCheck.h"
#include "Rig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvel::test {
namespace {

using namespace korvel::testing;
using ::testing::ElementsAre;

TEST(HexRecords, EachRecordCarriesTheChecksumItNeeds) {
    const struct {
        std::string record, text;
    } cases[] = {
        {endOfFileRecord, ":00000001FF"},
        {hexRecord(0x01, 0, {}), ":00000001FF"},
        {dataRecord(0x0100, {0x21, 0x46, 0x01, 0x36, 0x01, 0x21, 0x47, 0x01, 0x36, 0x00, 0x7E, 0xFE,
                             0x09, 0xD2, 0x19, 0x01}),
         ":10010000214601360121470136007EFE09D2190140"},
        {dataRecord(0xFFFF, {0xFF}), ":01FFFF00FF02"},
        {extendedSegmentAddressRecord(0x1000), ":020000021000EC"},
        {extendedLinearAddressRecord(0x0800), ":020000040800F2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.record, c.text);
}

TEST(HexRecords, AFileStatesTheUpperAddressWhereItsLayoutSays) {
    const HexBytes data(40, 0xA5);
    const auto low = dataRecord(0xFFF0, HexBytes(16, 0xA5));
    const auto wrapped = dataRecord(0x0000, HexBytes(16, 0xA5));
    const auto last = dataRecord(0x0010, HexBytes(8, 0xA5)); // the rest: a shorter record
    const auto upper0 = extendedLinearAddressRecord(0), upper1 = extendedLinearAddressRecord(1);
    EXPECT_THAT(hexFileRecords(data, {.address = 0xFFF0}),
                ElementsAre(low, upper1, wrapped, last, endOfFileRecord));
    EXPECT_THAT(hexFileRecords(data, {.address = 0xFFF0, .upper = UpperAddress::FromTheStart}),
                ElementsAre(upper0, low, upper1, wrapped, last, endOfFileRecord));
    EXPECT_THAT(hexFileRecords(data, {.address = 0xFFF0, .upper = UpperAddress::Never}),
                ElementsAre(low, wrapped, last, endOfFileRecord));
    EXPECT_THAT(hexFileRecords({}), ElementsAre(endOfFileRecord));
    EXPECT_EQ(hexLines({"a", "b"}, "\n"), "a\nb\n");
}

// The engine's own check reads what is written here as sound, records of any
// size and past 64 KiB alike (within the lines a file may have).
TEST(HexRecords, TheEngineFindsNothingWrongInTheFilesWritten) {
    const struct {
        std::size_t bytes;
        HexLayout layout;
    } cases[] = {
        {1000, {.address = 0xFF00, .recordSize = 1}},
        {200'000, {.address = 0x1234, .recordSize = 16}},
        {200'000, {.address = 0, .recordSize = 255, .upper = UpperAddress::FromTheStart}},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout.recordSize);
        HexBytes data;
        for (std::size_t i = 0; i < c.bytes; ++i)
            data.push_back(static_cast<std::uint8_t>(i * 37));
        const HexFileCheck check =
            checkHexFile(dir.write("file.hex", hexLines(hexFileRecords(data, c.layout))));
        EXPECT_TRUE(check.allRecords);
        EXPECT_TRUE(check.hasEndRecord);
        EXPECT_THAT(check.problems, ::testing::IsEmpty());
    }
}

} // namespace
} // namespace korvel::test
