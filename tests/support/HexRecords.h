#pragma once
// Intel HEX text made from bytes, for the tests, fuzzers, benchmarks and
// samples that need files to send: each record with the checksum it needs,
// written here once so that a file that fails a check failed on purpose.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::testing {

using HexBytes = std::vector<std::uint8_t>;

// The two's complement of the sum of `body` (byte count, address, type, data).
std::uint8_t hexChecksum(const HexBytes& body);

// ":" and the digits of one record, its checksum last; no line end.
std::string hexRecord(std::uint8_t type, std::uint16_t address, const HexBytes& data);
std::string dataRecord(std::uint16_t address, const HexBytes& data);
std::string extendedSegmentAddressRecord(std::uint16_t base);
std::string extendedLinearAddressRecord(std::uint16_t upper);
inline const std::string endOfFileRecord = ":00000001FF";

// When a file states the upper 16 bits of its addresses (type 04 records).
enum class UpperAddress {
    WhereNeeded,  // whenever they change, 0 being where a reader starts
    FromTheStart, // also before the first data record
    Never,        // the 16-bit address wraps: files whose line count alone matters
};

struct HexLayout {
    std::uint32_t address = 0;   // of the first byte
    std::size_t recordSize = 16; // data bytes in each record but the last
    UpperAddress upper = UpperAddress::WhereNeeded;
};

// A whole file's records: `data` from `layout.address` in data records, then
// the end-of-file record.
std::vector<std::string> hexFileRecords(const HexBytes& data, const HexLayout& layout = {});
// The records, each followed by `lineEnd`.
std::string hexLines(const std::vector<std::string>& records, std::string_view lineEnd = "\r\n");

} // namespace korvel::testing
