#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// One Intel HEX record line as far as the host needs it: which lines end a
// file or carry data, and the records the merger reads and writes. The HEX
// check (HexCheck.cpp) says in words what is wrong with a line; this only
// tells a sound record from anything else.

inline constexpr int dataRecordType = 0x00;
inline constexpr int endOfFileRecordType = 0x01;
inline constexpr int extendedSegmentRecordType = 0x02;
inline constexpr int extendedLinearRecordType = 0x04;

inline constexpr std::size_t shortestRecord = 11; // ':', count, address, type, checksum

int hexDigitValue(char c); // -1 for a character that is no hex digit
// The byte of the two hex digits at `position` (both must be hex digits).
int hexByteAt(std::string_view line, std::size_t position);

// By the type digits alone, sound or not: the bootloader reads a damaged
// end-of-file record's type all the same and ends the file there.
bool isEndOfFileRecord(std::string_view line);
// A type 00 record with at least one byte: what writes memory.
bool isDataRecord(std::string_view line);

struct HexLineRecord {
    int type = dataRecordType;
    std::uint16_t offset = 0;
    std::vector<std::uint8_t> data;

    bool operator==(const HexLineRecord&) const = default;
};

// A sound record (digits, byte count, checksum, type 00 to 05); none for
// anything else.
std::optional<HexLineRecord> decodeHexLine(std::string_view line);
// Upper-case digits, as avr-objcopy writes them.
std::string encodeHexLine(const HexLineRecord& record);

} // namespace korvel
