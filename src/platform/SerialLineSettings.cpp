/*
 * Turns a four-field line settings text into QSerialPort values, or into nothing when any field is
 * off. The text is split at every comma and each field is checked by its own helper. A result is
 * built only when all four fields pass and fall in range, so a caller never sees a half-parsed
 * setting.
 */
#include "SerialLineSettings.h"

#include <charconv>
#include <string>
#include <vector>

namespace korvel {

namespace {

// Keeps empty fields, so counts stay exact: "19200,,8,1" gives four parts with an empty second
// one, and "" gives a single empty part.
std::vector<std::string_view> splitAtCommas(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto comma = text.find(',');
        parts.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return parts;
        text.remove_prefix(comma + 1);
    }
}

// Takes only a run of digits that fills the whole field and fits an int. "19200x", "+5", " 8" and
// values too large for an int all fail. "-5" parses here and is refused by the range check.
std::optional<int> wholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<QSerialPort::Parity> parityFrom(std::string_view text) {
    if (text.size() != 1) return std::nullopt;
    switch (text.front()) {
    case 'n':
    case 'N':
        return QSerialPort::NoParity;
    case 'e':
    case 'E':
        return QSerialPort::EvenParity;
    case 'o':
    case 'O':
        return QSerialPort::OddParity;
    case 'm':
    case 'M':
        return QSerialPort::MarkParity;
    case 's':
    case 'S':
        return QSerialPort::SpaceParity;
    default:
        return std::nullopt;
    }
}

// Exact text only: "1.0" or "2 " are refused.
std::optional<QSerialPort::StopBits> stopBitsFrom(std::string_view text) {
    if (text == "1") return QSerialPort::OneStop;
    if (text == "1.5") return QSerialPort::OneAndHalfStop;
    if (text == "2") return QSerialPort::TwoStop;
    return std::nullopt;
}

} // namespace

std::optional<SerialLineSettings> parseSerialLineSettings(std::string_view text) {
    const auto parts = splitAtCommas(text);
    if (parts.size() != 4) return std::nullopt;
    const auto rate = wholeNumber(parts[0]);
    const auto parity = parityFrom(parts[1]);
    const auto dataBits = wholeNumber(parts[2]);
    const auto stopBits = stopBitsFrom(parts[3]);
    // The rate must be positive. Data bits 5 to 8 cast straight to QSerialPort's DataBits, whose
    // values are those numbers.
    if (!rate || *rate <= 0 || !parity || !dataBits || *dataBits < 5 || *dataBits > 8 || !stopBits)
        return std::nullopt;
    return SerialLineSettings{*rate, *parity, static_cast<QSerialPort::DataBits>(*dataBits),
                              *stopBits};
}

} // namespace korvel
