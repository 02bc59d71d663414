#include "JsonLines.h"

#include <charconv>

namespace korvel::cli {

std::string jsonEscaped(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (byte) {
        case '"':
            text += "\\\"";
            break;
        case '\\':
            text += "\\\\";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\t':
            text += "\\t";
            break;
        default:
            if (byte < 0x20 || byte >= 0x7F) {
                text += "\\u00";
                text += hex[byte >> 4];
                text += hex[byte & 0xF];
            } else {
                text += c;
            }
        }
    }
    return text;
}

std::string jsonString(std::string_view bytes) {
    return "\"" + jsonEscaped(bytes) + "\"";
}

std::string decimal(double value, int decimals) {
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    return std::string(text, end);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void JsonLines::write(std::string_view event, std::string_view port, const std::string& fields) {
    const std::lock_guard lock(mutex_); // the time is taken in turn, so lines stay in time order
    writer_.put(Output::Report,
                "{\"event\":" + jsonString(event) + ",\"port\":" + jsonString(port) +
                    ",\"time\":" + decimal(secondsSince(start_), 3) + fields + "}\n");
}

void JsonLines::writeSummary(const std::string& fields) {
    const std::lock_guard lock(mutex_);
    writer_.putLast(Output::Report, "{\"event\":\"summary\",\"port\":null,\"time\":" +
                                        decimal(secondsSince(start_), 3) + fields + "}\n");
}

} // namespace korvel::cli
