#include "Numbers.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdlib>

namespace korvel {

namespace {

bool isSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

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
        if (isDigit(c))
            digit = c - '0';
        else if (radix == 16 && std::isxdigit(static_cast<unsigned char>(c)))
            digit = std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
        if (digit < 0 || digit >= radix) break;
        value = value * radix + digit;
        if (value > UINT32_MAX) break;
    }
    return static_cast<float>(value);
}

} // namespace

// Walks a text while skipping the characters that a reply may carry anywhere.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    char peek() {
        while (i_ < text_.size() && isSkipped(text_[i_]))
            ++i_;
        return i_ < text_.size() ? text_[i_] : '\0';
    }
    void skip() { ++i_; }
    std::string_view rest() const { return text_.substr(i_); }
    int takeDigits(std::string& out) {
        int count = 0;
        for (; isDigit(peek()); skip(), ++count)
            out.push_back(text_[i_]);
        return count;
    }

private:
    std::string_view text_;
    std::size_t i_ = 0;
};

float leadingNumber(std::string_view text) {
    Cursor at(text);
    if (at.peek() == '&') {
        at.skip();
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(at.peek())));
        at.skip();
        if (kind == 'H') return radixNumber(at.rest(), 16);
        if (kind == 'O') return radixNumber(at.rest(), 8);
        return 0.0f;
    }

    std::string taken;
    if (at.peek() == '+' || at.peek() == '-') {
        if (at.peek() == '-') taken.push_back('-');
        at.skip();
    }
    int digits = at.takeDigits(taken);
    if (at.peek() == '.') {
        taken.push_back('.');
        at.skip();
        digits += at.takeDigits(taken);
    }
    if (digits == 0) return 0.0f;

    const char e = at.peek();
    if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
        std::string exponent = "e";
        at.skip();
        if (at.peek() == '+' || at.peek() == '-') {
            exponent.push_back(at.peek());
            at.skip();
        }
        if (at.takeDigits(exponent) > 0) taken += exponent;
    }
    return parseFloat(taken);
}

std::optional<float> parseLocaleNumber(std::string_view text, char decimalSeparator) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);

    std::string plain;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') plain.push_back('-');
        ++i;
    }
    int digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++digits)
        plain.push_back(text[i]);
    if (i < text.size() && text[i] == decimalSeparator) {
        plain.push_back('.');
        for (++i; i < text.size() && isDigit(text[i]); ++i, ++digits)
            plain.push_back(text[i]);
    }
    if (digits == 0 || i != text.size()) return std::nullopt;

    float value = 0.0f;
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
    return value;
}

std::string numberText(float value, char decimalSeparator) {
    if (value == 0.0f) value = 0.0f; // a reply of "-0" still shows as 0
    char buffer[64];
    const auto write = [&](std::chars_format format, int precision) {
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, value, format, precision).ptr;
        return std::string(buffer, end);
    };

    // The fewest significant digits that read back as the value, seven at most.
    int digits = 7;
    std::string scientific;
    for (int precision = 1; precision <= 7; ++precision) {
        scientific = write(std::chars_format::scientific, precision - 1);
        float back = 0.0f;
        std::from_chars(scientific.data(), scientific.data() + scientific.size(), back);
        if (back == value || precision == 7) {
            digits = precision;
            break;
        }
    }

    // Laid out as a seven-digit display does: plain digits unless the number is
    // too large or too small for them. Choosing by the digit count instead
    // would show 10 as 1E+01.
    const int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
    std::string text = exponent < -4 || exponent >= 7
                           ? scientific
                           : write(std::chars_format::fixed, std::max(0, digits - 1 - exponent));
    const auto mantissaEnd = std::min(text.find('e'), text.size());
    auto fractionEnd = mantissaEnd;
    if (text.find('.') < mantissaEnd) {
        while (text[fractionEnd - 1] == '0')
            --fractionEnd;
        if (text[fractionEnd - 1] == '.') --fractionEnd;
    }
    text.erase(fractionEnd, mantissaEnd - fractionEnd);

    for (char& c : text) {
        if (c == '.') c = decimalSeparator;
        if (c == 'e') c = 'E';
    }
    return text;
}

} // namespace korvel
