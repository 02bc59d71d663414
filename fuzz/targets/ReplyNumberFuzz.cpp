// The bootloader's version as the reply carries it, and the version as the
// window shows it: leadingNumber must read what the number rules say, and
// numberText must show a number that reads back as the same version.

#include "DecimalReference.h"
#include "FuzzCheck.h"
#include "FuzzEntry.h"
#include "Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace korvel::fuzz {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string withoutSkippedCharacters(std::string_view text) {
    std::string kept;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') kept.push_back(c);
    return kept;
}

// The decimal that the number rules take from the start of a text that holds
// no skipped characters; empty when it starts with no digits.
std::string takenDecimal(std::string_view s) {
    std::size_t i = 0;
    std::string taken;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') taken.push_back('-');
        ++i;
    }
    int digits = 0;
    for (; i < s.size() && isDigit(s[i]); ++i, ++digits)
        taken.push_back(s[i]);
    if (i < s.size() && s[i] == '.') {
        taken.push_back('.');
        for (++i; i < s.size() && isDigit(s[i]); ++i, ++digits)
            taken.push_back(s[i]);
    }
    if (digits == 0) return {};
    if (i < s.size() && std::string_view("EeDd").find(s[i]) != std::string_view::npos) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent.push_back(s[j++]);
        const std::size_t firstDigit = j;
        while (j < s.size() && isDigit(s[j]))
            exponent.push_back(s[j++]);
        if (j > firstDigit) taken += exponent; // an exponent without digits is not one
    }
    return taken;
}

void checkLeadingNumber(std::string_view text) {
    const float value = leadingNumber(text);
    FUZZ_CHECK(std::isfinite(value));

    // Blanks, tabs and line feeds count for nothing, wherever they stand.
    const std::string packed = withoutSkippedCharacters(text);
    const float packedValue = leadingNumber(packed);
    FUZZ_CHECK(std::memcmp(&value, &packedValue, sizeof value) == 0);

    if (packed.starts_with('&')) {
        // "&H" and "&O" give whole numbers; anything else after "&" gives 0.
        FUZZ_CHECK(value >= 0.0f && value == std::floor(value));
        const char kind = packed.size() > 1 ? packed[1] : '\0';
        if (kind != 'H' && kind != 'h' && kind != 'O' && kind != 'o') FUZZ_CHECK(value == 0.0f);
        return;
    }

    const std::string taken = takenDecimal(packed);
    if (taken.empty()) {
        FUZZ_CHECK(value == 0.0f);
        return;
    }
    const auto reference = referenceFloat(taken);
    if (reference.overflow)
        FUZZ_CHECK(value == 0.0f); // a reply too large for a version reads as none
    else if (reference.underflow)
        FUZZ_CHECK(value == 0.0f || value == reference.value);
    else
        FUZZ_CHECK(value == reference.value);
}

int significantDigits(std::string_view text) {
    const auto mantissaEnd = text.find('E');
    int count = 0;
    bool leading = true;
    for (char c : text.substr(0, mantissaEnd)) {
        if (!isDigit(c)) continue;
        if (c == '0' && leading) continue;
        leading = false;
        ++count;
    }
    return count;
}

// Digits of the shortest decimal that reads back as `value`.
int shortestDigits(float value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    return significantDigits(text.substr(0, text.find('e')));
}

void checkNumberText(float value) {
    if (!std::isfinite(value)) return; // a version is never read as one
    const std::string text = numberText(value, '.');

    std::string withComma = text;
    std::replace(withComma.begin(), withComma.end(), '.', ',');
    FUZZ_CHECK(numberText(value, ',') == withComma);

    FUZZ_CHECK(significantDigits(text) <= 7);
    const float back = leadingNumber(text);
    if (shortestDigits(value) <= 7) {
        FUZZ_CHECK(back == value);
    } else {
        // Rounded to seven digits, then to the nearest float.
        FUZZ_CHECK(std::fabs(back - value) <= 6e-7 * std::fabs(value) + 1.5e-45);
    }

    // What a user reads as a plain number must look like one.
    const float magnitude = std::fabs(value);
    if (value == std::trunc(value) && magnitude < 1e7f)
        FUZZ_CHECK(text == std::to_string(static_cast<long>(value)));
    if (magnitude >= 1e-4f && magnitude < 1e6f) FUZZ_CHECK(text.find('E') == std::string::npos);

    // Shown with the locale's separator, it reads back with the same separator.
    if (text.find('E') == std::string::npos) {
        const auto local = parseLocaleNumber(withComma, ',');
        FUZZ_CHECK(local.has_value() && *local == back);
    }
}

} // namespace
} // namespace korvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel::fuzz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkLeadingNumber(text);
    checkNumberText(korvel::leadingNumber(text));
    if (size >= sizeof(float)) {
        // Any float at all, not only those a reply can spell.
        float raw = 0.0f;
        std::memcpy(&raw, data, sizeof raw);
        checkNumberText(raw);
    }
    return 0;
}
