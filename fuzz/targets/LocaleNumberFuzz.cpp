// The control package's version line: parseLocaleNumber must accept exactly
// the plain decimals of the locale (sign, digits, the locale's separator,
// surrounding blanks) and give the float nearest to each.

#include "DecimalReference.h"
#include "FuzzCheck.h"
#include "FuzzEntry.h"
#include "Numbers.h"

#include <string>
#include <string_view>

namespace korvel::fuzz {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The same number in the C locale, or empty when the text is no plain decimal.
std::string asPlainDecimal(std::string_view text, char separator) {
    text = trimmed(text);
    std::string plain;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') plain.push_back('-');
        ++i;
    }
    bool digits = false;
    bool separatorSeen = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            digits = true;
            plain.push_back(c);
        } else if (c == separator && !separatorSeen) {
            separatorSeen = true;
            plain.push_back('.');
        } else {
            return {};
        }
    }
    return digits ? plain : std::string();
}

} // namespace
} // namespace korvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel::fuzz;
    if (size == 0) return 0;
    // The first byte picks the locale: a point or a comma as decimal separator.
    const char separator = (data[0] & 1) != 0 ? ',' : '.';
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    const auto value = korvel::parseLocaleNumber(text, separator);
    const std::string plain = asPlainDecimal(text, separator);
    if (plain.empty()) {
        FUZZ_CHECK(!value.has_value());
        return 0;
    }
    const auto reference = referenceFloat(plain);
    if (reference.overflow) {
        FUZZ_CHECK(!value.has_value()); // no float holds it: not a version
    } else if (reference.underflow) {
        FUZZ_CHECK(!value.has_value() || *value == reference.value);
    } else {
        FUZZ_CHECK(value.has_value() && *value == reference.value);
    }
    return 0;
}
