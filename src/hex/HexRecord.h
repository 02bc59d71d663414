#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korvel::hex {

enum class RecordType : std::uint8_t {
    Data = 0x00,
    EndOfFile = 0x01,
    ExtendedSegmentAddress = 0x02,
    StartSegmentAddress = 0x03,
    ExtendedLinearAddress = 0x04,
    StartLinearAddress = 0x05,
};

// What can be wrong with one record's text. A record with a problem is never
// applied to memory.
enum class RecordProblem {
    None,
    Malformed,       // no leading ':' or too short to hold the fixed fields
    BadHexDigit,     // a character after ':' is not a hexadecimal digit
    BadLength,       // the length byte does not match the number of digits
    BadChecksum,     // the bytes do not sum to zero
    BadFieldLength,  // the record type needs a fixed data length that it does not have
    UnsupportedType, // a type outside 00 to 05
};

struct HexRecord {
    std::uint8_t type = 0; // raw type byte, one of RecordType when the record is sound
    std::uint16_t offset = 0;
    std::vector<std::uint8_t> data;

    RecordType kind() const { return static_cast<RecordType>(type); }
};

struct ParsedRecord {
    RecordProblem problem = RecordProblem::None;
    HexRecord record; // meaningful only when problem is None

    bool ok() const { return problem == RecordProblem::None; }
};

// Parses one record: ':' LL AAAA TT data CC, digits in either case, nothing
// before or after it.
ParsedRecord parseRecord(std::string_view text);

// Number of characters of the whole record (':' included) that starts with
// `prefix`, known once the ':' and the two length digits are there. Empty while
// fewer characters are present or when the length digits are not hexadecimal.
std::optional<std::size_t> expectedRecordLength(std::string_view prefix);

// A short English description for messages.
std::string_view describe(RecordProblem problem);

} // namespace korvel::hex
