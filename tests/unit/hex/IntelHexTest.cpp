/*
 * Decodes whole Intel HEX texts and files into a MemoryImage and checks the result. The image test
 * fixes how addresses map to the flat binary, with unwritten bytes reading 0xFF. The other tests
 * cover extended segment and linear base records, line-end styles and blank lines, and stopping at
 * the end-of-file record. They also cover naming the failing line and reading a file from disk.
 */
#include "IntelHex.h"

#include "HexRecords.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace korvel::hex {
namespace {

namespace test = korvel::testing;

using Bytes = std::vector<std::uint8_t>;

TEST(MemoryImage, UnwrittenBytesReadErasedUpToTheHighestWrite) {
    MemoryImage image;
    EXPECT_TRUE(image.empty());
    EXPECT_TRUE(image.toBinary().empty());

    image.write(4094, Bytes{1, 2, 3, 4}); // crosses a page boundary
    image.write(1, Bytes{9});
    // Size is one past the highest written address, 4094 + 4 = 4098, not the count of bytes
    // written.
    EXPECT_EQ(image.size(), 4098u);
    EXPECT_EQ(image.lowest(), 1u);
    // The binary starts at address 0 even though the lowest write is at 1, so index 0 holds the
    // 0xFF filler.
    const Bytes binary = image.toBinary();
    ASSERT_EQ(binary.size(), 4098u);
    EXPECT_EQ(binary[0], 0xFF);
    EXPECT_EQ(binary[1], 9);
    EXPECT_EQ(binary[2], 0xFF);
    EXPECT_EQ((Bytes{binary.end() - 4, binary.end()}), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(image.at(4097), 4);
    // Reads past the highest written address return the erased value instead of failing.
    EXPECT_EQ(image.at(100000), 0xFF);
}

TEST(IntelHex, ExtendedAddressesPlaceTheDataAfterThem) {
    // The type 02 value 0x1000 shifted left by four gives base 0x10000, and the type 04 value
    // 0x0002 becomes the upper 16 bits, base 0x20000. The first data record comes before any base
    // record and lands at its plain offset.
    const std::string text = test::dataRecord(0x0004, {0x55}) + "\n" +
                             test::hexRecord(0x02, 0, {0x10, 0x00}) + "\n" + // base 0x10000
                             test::dataRecord(0x0010, {0xAA, 0xBB}) + "\n" +
                             test::hexRecord(0x04, 0, {0x00, 0x02}) + "\n" + // base 0x20000
                             test::dataRecord(0x0001, {0xCC}) + "\n" + test::endOfFileRecord + "\n";
    const DecodedHex decoded = decodeIntelHex(text);
    ASSERT_TRUE(decoded.ok()) << decoded.error->message;
    EXPECT_TRUE(decoded.endOfFile);
    EXPECT_EQ(decoded.image.at(0x4), 0x55);
    EXPECT_EQ(decoded.image.at(0x10010), 0xAA);
    EXPECT_EQ(decoded.image.at(0x10011), 0xBB);
    EXPECT_EQ(decoded.image.at(0x20001), 0xCC);
    // Size is the last written address plus one: 0x20001 + 1.
    EXPECT_EQ(decoded.image.size(), 0x20002u);
}

TEST(IntelHex, LineEndsAndEmptyLinesDoNotMatter) {
    const std::string a = test::dataRecord(0, {1, 2});
    const std::string b = test::dataRecord(2, {3});
    const Bytes expected{1, 2, 3};
    // Appending each line end twice puts an empty line between the first two records.
    for (const std::string end : {"\n", "\r\n", "\r"}) {
        const DecodedHex decoded =
            decodeIntelHex(a + end + end + b + end + test::endOfFileRecord + end);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded.image.toBinary(), expected);
    }
    EXPECT_EQ(decodeIntelHex(a + "\n" + b).image.toBinary(), expected); // no final line end
}

TEST(IntelHex, DecodingStopsAtTheEndOfFileRecord) {
    const DecodedHex decoded = decodeIntelHex(test::dataRecord(0, {1}) + "\n" +
                                              test::endOfFileRecord + "\n" + "not a record\n");
    ASSERT_TRUE(decoded.ok());
    EXPECT_TRUE(decoded.endOfFile);
    EXPECT_EQ(decoded.image.toBinary(), Bytes{1});
}

TEST(IntelHex, ABadRecordIsReportedWithItsLine) {
    const DecodedHex decoded = decodeIntelHex(test::dataRecord(0, {1}) + "\r\n\r\n" +
                                              ":0300300002337A1F\r\n" + test::endOfFileRecord);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error->line, 3u);
    EXPECT_EQ(decoded.error->message, "bad checksum");
    // Decoding stops at the bad record, so the end-of-file record after it is never reached.
    EXPECT_FALSE(decoded.endOfFile);
}

TEST(IntelHex, FilesAreReadAsTheyAre) {
    // The process id keeps concurrent test runs from writing the same temporary file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("korvel-hex-" + std::to_string(::getpid()) + ".hex");
    {
        // Binary mode keeps the CR LF endings as written, and closing at the end of the block
        // flushes the file before it is decoded.
        std::ofstream file(path, std::ios::binary);
        file << test::dataRecord(0x10, {0xDE, 0xAD}) << "\r\n" << test::endOfFileRecord << "\r\n";
    }
    const DecodedHex decoded = decodeIntelHexFile(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(decoded.ok());
    // Size is 0x10 + 2, one past the second data byte.
    EXPECT_EQ(decoded.image.size(), 0x12u);
    EXPECT_EQ(decoded.image.at(0x11), 0xAD);

    const DecodedHex missing = decodeIntelHexFile(path);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error->line, 0u);
}

} // namespace
} // namespace korvel::hex
