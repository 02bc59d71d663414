/*
 * Header-only helpers turn a record type, 16-bit offset and data bytes into a colon-prefixed line
 * of uppercase hex digit pairs, with a data-record shorthand and the fixed end-of-file line.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace korvel::hex::test {

// Builds a record with a correct checksum, so tests can state records by content.
inline std::string hexRecord(std::uint8_t type, std::uint16_t offset,
                             const std::vector<std::uint8_t>& data) {
    // Byte count, offset high byte, offset low byte, then type; a count over 255 wraps in the
    // cast.
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(data.size()),
                                    static_cast<std::uint8_t>(offset >> 8),
                                    static_cast<std::uint8_t>(offset & 0xFF), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (const auto byte : bytes)
        sum = static_cast<std::uint8_t>(sum + byte);
    // Negating the 8-bit sum makes all bytes total zero mod 256: 02 00 00 02 10 00 sums to 0x14,
    // so the checksum is 0xEC.
    bytes.push_back(static_cast<std::uint8_t>(-sum));
    std::string text = ":";
    for (const auto byte : bytes) {
        char digits[3];
        // Three chars hold two hex digits and the terminator.
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

inline std::string dataRecord(std::uint16_t offset, const std::vector<std::uint8_t>& data) {
    return hexRecord(0x00, offset, data);
}

inline const std::string endOfFileRecord = ":00000001FF";

} // namespace korvel::hex::test
