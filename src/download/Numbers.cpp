#include "Numbers.h"

#include <cctype>
#include <charconv>
#include <cstdint>

namespace korvel {

namespace {

bool isSkipped(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

float parseFloat(const std::string& text) {
    float value = 0.0f;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) return 0.0f;
    return ec == std::errc() ? value : 0.0f;
}

float radixNumber(std::string_view digits, int radix) {
    std::uint64_t value = 0;
    for (char c : digits) {
        if (isSkipped(c)) continue;
        int digit = -1;
        if (isDigit(c)) digit = c - '0';
        else if (radix == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (digit < 0 || digit >= radix) break;
        value = value * radix + digit;
        if (value > UINT32_MAX) break;
    }
    return static_cast<float>(value);
}

} // namespace

float leadingNumber(std::string_view text) {
    std::string taken;
    std::size_t i = 0;
    auto next = [&]() -> char {
        while (i < text.size() && isSkipped(text[i])) ++i;
        return i < text.size() ? text[i] : '\0';
    };

    if (next() == '&' && i + 1 < text.size()) {
        char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
        if (kind == 'H') return radixNumber(text.substr(i + 2), 16);
        if (kind == 'O') return radixNumber(text.substr(i + 2), 8);
        return 0.0f;
    }

    char c = next();
    if (c == '+' || c == '-') {
        if (c == '-') taken.push_back('-');
        ++i;
    }
    int digits = 0;
    for (c = next(); isDigit(c); c = next(), ++i, ++digits) taken.push_back(c);
    if (c == '.') {
        taken.push_back('.');
        ++i;
        for (c = next(); isDigit(c); c = next(), ++i, ++digits) taken.push_back(c);
    }
    if (digits == 0) return 0.0f;

    c = next();
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
        std::string exponent = "e";
        ++i;
        c = next();
        if (c == '+' || c == '-') {
            exponent.push_back(c);
            ++i;
        }
        int exponentDigits = 0;
        for (c = next(); isDigit(c); c = next(), ++i, ++exponentDigits) exponent.push_back(c);
        if (exponentDigits > 0) taken += exponent;
    }
    return parseFloat(taken);
}

std::optional<float> parseLocaleNumber(std::string_view text, char decimalSeparator) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);

    std::string plain;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') plain.push_back('-');
        ++i;
    }
    int digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits) plain.push_back(text[i]);
    if (i < text.size() && text[i] == decimalSeparator) {
        plain.push_back('.');
        for (++i; i < text.size() && isDigit(text[i]); ++i, ++digits) plain.push_back(text[i]);
    }
    if (digits == 0 || i != text.size()) return std::nullopt;

    float value = 0.0f;
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
    return value;
}

std::string numberText(float value, char decimalSeparator) {
    char buffer[64];
    std::string text;
    for (int precision = 1; precision <= 7; ++precision) {
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::general, precision);
        text.assign(buffer, end);
        float back = 0.0f;
        std::from_chars(text.data(), text.data() + text.size(), back);
        if (back == value) break;
    }
    for (char& c : text) {
        if (c == '.') c = decimalSeparator;
        if (c == 'e') c = 'E';
    }
    return text;
}

} // namespace korvel
