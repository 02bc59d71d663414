#include "HexRecord.h"

namespace korvel::hex {

namespace {

constexpr std::size_t fixedFieldChars = 11; // ':' LL AAAA TT CC

std::optional<std::uint8_t> hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    return std::nullopt;
}

std::optional<std::uint8_t> hexByte(std::string_view text, std::size_t at) {
    const auto high = hexDigit(text[at]);
    const auto low = hexDigit(text[at + 1]);
    if (!high || !low) return std::nullopt;
    return static_cast<std::uint8_t>(*high << 4 | *low);
}

// Data length that the address and end-of-file types must carry.
std::optional<std::size_t> requiredDataLength(RecordType type) {
    switch (type) {
    case RecordType::Data:
        return std::nullopt;
    case RecordType::EndOfFile:
        return 0;
    case RecordType::ExtendedSegmentAddress:
    case RecordType::ExtendedLinearAddress:
        return 2;
    case RecordType::StartSegmentAddress:
    case RecordType::StartLinearAddress:
        return 4;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::size_t> expectedRecordLength(std::string_view prefix) {
    if (prefix.size() < 3 || prefix[0] != ':') return std::nullopt;
    const auto length = hexByte(prefix, 1);
    if (!length) return std::nullopt;
    return fixedFieldChars + 2 * std::size_t{*length};
}

ParsedRecord parseRecord(std::string_view text) {
    ParsedRecord result;
    if (text.size() < fixedFieldChars || text[0] != ':' || text.size() % 2 == 0) {
        result.problem = text.size() >= fixedFieldChars && text[0] == ':'
                             ? RecordProblem::BadLength
                             : RecordProblem::Malformed;
        return result;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t at = 1; at < text.size(); at += 2) {
        const auto byte = hexByte(text, at);
        if (!byte) {
            result.problem = RecordProblem::BadHexDigit;
            return result;
        }
        bytes.push_back(*byte);
    }
    if (fixedFieldChars + 2 * std::size_t{bytes[0]} != text.size()) {
        result.problem = RecordProblem::BadLength;
        return result;
    }
    std::uint8_t sum = 0;
    for (const auto byte : bytes)
        sum = static_cast<std::uint8_t>(sum + byte);
    if (sum != 0) {
        result.problem = RecordProblem::BadChecksum;
        return result;
    }

    HexRecord& record = result.record;
    record.offset = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]);
    record.type = bytes[3];
    record.data.assign(bytes.begin() + 4, bytes.end() - 1);
    if (record.type > static_cast<std::uint8_t>(RecordType::StartLinearAddress)) {
        result.problem = RecordProblem::UnsupportedType;
        return result;
    }
    const auto required = requiredDataLength(record.kind());
    if (required && record.data.size() != *required) result.problem = RecordProblem::BadFieldLength;
    return result;
}

std::string_view describe(RecordProblem problem) {
    switch (problem) {
    case RecordProblem::None:
        return "sound record";
    case RecordProblem::Malformed:
        return "not a record";
    case RecordProblem::BadHexDigit:
        return "bad hexadecimal digit";
    case RecordProblem::BadLength:
        return "length does not match the data";
    case RecordProblem::BadChecksum:
        return "bad checksum";
    case RecordProblem::BadFieldLength:
        return "wrong data length for the record type";
    case RecordProblem::UnsupportedType:
        return "unsupported record type";
    }
    return "unknown problem";
}

} // namespace korvel::hex
