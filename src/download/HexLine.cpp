#include "HexLine.h"

#include <cstdio>

namespace korvel {

namespace {

constexpr int lastRecordType = 0x05;

bool hasTypeDigits(std::string_view line, std::string_view type) {
    return line.size() >= 9 && line.front() == ':' && line.substr(7, 2) == type;
}

} // namespace

int hexByteAt(std::string_view line, std::size_t position) {
    return hexDigitValue(line[position]) * 16 + hexDigitValue(line[position + 1]);
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool isEndOfFileRecord(std::string_view line) {
    return hasTypeDigits(line, "01");
}

bool isDataRecord(std::string_view line) {
    return hasTypeDigits(line, "00") && line.substr(1, 2) != "00";
}

std::optional<HexLineRecord> decodeHexLine(std::string_view line) {
    if (line.size() < shortestRecord || line.front() != ':' || line.size() % 2 == 0)
        return std::nullopt;
    for (std::size_t i = 1; i < line.size(); ++i)
        if (hexDigitValue(line[i]) < 0) return std::nullopt;
    const std::size_t count = static_cast<std::size_t>(hexByteAt(line, 1));
    if (line.size() != shortestRecord + 2 * count) return std::nullopt;
    int sum = 0;
    for (std::size_t i = 1; i < line.size(); i += 2)
        sum += hexByteAt(line, i);
    const int type = hexByteAt(line, 7);
    if ((sum & 0xFF) != 0 || type > lastRecordType) return std::nullopt;

    HexLineRecord record;
    record.type = type;
    record.offset = static_cast<std::uint16_t>(hexByteAt(line, 3) << 8 | hexByteAt(line, 5));
    for (std::size_t i = 0; i < count; ++i)
        record.data.push_back(static_cast<std::uint8_t>(hexByteAt(line, 9 + 2 * i)));
    return record;
}

std::string encodeHexLine(const HexLineRecord& record) {
    std::string line = ":";
    int sum = 0;
    const auto put = [&](int byte) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(byte & 0xFF));
        line += digits;
        sum += byte;
    };
    put(static_cast<int>(record.data.size()));
    put(record.offset >> 8);
    put(record.offset & 0xFF);
    put(record.type);
    for (const std::uint8_t byte : record.data)
        put(byte);
    put(-sum);
    return line;
}

} // namespace korvel
