#include "HexRecords.h"

#include <algorithm>

namespace korvel::testing {

std::uint8_t hexChecksum(const HexBytes& body) {
    std::uint8_t sum = 0;
    for (const auto byte : body)
        sum = static_cast<std::uint8_t>(sum + byte);
    return static_cast<std::uint8_t>(-sum);
}

std::string hexRecord(std::uint8_t type, std::uint16_t address, const HexBytes& data) {
    HexBytes body{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                  static_cast<std::uint8_t>(address & 0xFF), type};
    body.insert(body.end(), data.begin(), data.end());
    body.push_back(hexChecksum(body));
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = ":";
    for (const auto byte : body) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::string dataRecord(std::uint16_t address, const HexBytes& data) {
    return hexRecord(0x00, address, data);
}

std::string extendedSegmentAddressRecord(std::uint16_t base) {
    return hexRecord(
        0x02, 0, {static_cast<std::uint8_t>(base >> 8), static_cast<std::uint8_t>(base & 0xFF)});
}

std::string extendedLinearAddressRecord(std::uint16_t upper) {
    return hexRecord(
        0x04, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper & 0xFF)});
}

std::vector<std::string> hexFileRecords(const HexBytes& data, const HexLayout& layout) {
    std::vector<std::string> records;
    // A reader takes 0 for the upper half until a type 04 record says otherwise.
    long stated = layout.upper == UpperAddress::FromTheStart ? -1 : 0;
    for (std::size_t at = 0; at < data.size(); at += layout.recordSize) {
        const auto address = static_cast<std::uint32_t>(layout.address + at);
        const long upper = address >> 16;
        if (layout.upper != UpperAddress::Never && upper != stated) {
            records.push_back(extendedLinearAddressRecord(static_cast<std::uint16_t>(upper)));
            stated = upper;
        }
        const auto end = std::min(data.size(), at + layout.recordSize);
        records.push_back(dataRecord(
            static_cast<std::uint16_t>(address & 0xFFFF),
            HexBytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(end))));
    }
    records.push_back(endOfFileRecord);
    return records;
}

std::string hexLines(const std::vector<std::string>& records, std::string_view lineEnd) {
    std::string text;
    for (const auto& record : records)
        (text += record) += lineEnd;
    return text;
}

} // namespace korvel::testing
