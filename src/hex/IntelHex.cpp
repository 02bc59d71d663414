#include "IntelHex.h"

#include "HexAddressing.h"
#include "HexRecord.h"

#include <fstream>
#include <iterator>

namespace korvel::hex {

namespace {

// Splits off the next line; CR LF counts as one terminator.
std::string_view nextLine(std::string_view& text) {
    const auto end = text.find_first_of("\r\n");
    const auto line = text.substr(0, end);
    if (end == std::string_view::npos) {
        text = {};
    } else {
        const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        text.remove_prefix(end + (crlf ? 2 : 1));
    }
    return line;
}

} // namespace

DecodedHex decodeIntelHex(std::string_view text) {
    DecodedHex result;
    HexAddressing addressing;
    for (std::size_t lineNumber = 1; !text.empty() && !result.endOfFile; ++lineNumber) {
        const auto line = nextLine(text);
        if (line.empty()) continue;
        const auto parsed = parseRecord(line);
        if (!parsed.ok()) {
            result.error = HexDecodeError{lineNumber, std::string(describe(parsed.problem))};
            return result;
        }
        const HexRecord& record = parsed.record;
        switch (record.kind()) {
        case RecordType::Data: {
            const auto address = addressing.addressOf(record);
            if (address + record.data.size() > std::uint64_t{1} << 32) {
                result.error = HexDecodeError{lineNumber, "data beyond the 32-bit address space"};
                return result;
            }
            result.image.write(static_cast<std::uint32_t>(address), record.data);
            break;
        }
        case RecordType::EndOfFile:
            result.endOfFile = true;
            break;
        default:
            addressing.apply(record);
            break;
        }
    }
    return result;
}

DecodedHex decodeIntelHexFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        DecodedHex result;
        result.error = HexDecodeError{0, "cannot read " + path.string()};
        return result;
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return decodeIntelHex(text);
}

} // namespace korvel::hex
