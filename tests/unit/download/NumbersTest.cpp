/*
 * Tests reading numbers from replies and from locale text, and writing them back. leadingNumber
 * skips blanks anywhere in the number and takes a sign, a point, an E or D exponent and an &H or
 * &O prefix. It gives 0 when nothing numeric starts the text or the value overflows.
 * parseLocaleNumber takes only the given separator and no exponent, and numberText writes the
 * shortest form of at most seven significant digits.
 */
#include "Numbers.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

struct LeadingCase {
    const char* text;
    float value;
};

TEST(LeadingNumber, ReadsTheNumberAtTheStartOfAReply) {
    // "1.2.3" stops at the second point, giving 1.2. "1E!" has no exponent digits, so the E is
    // dropped and 1 remains.
    const LeadingCase cases[] = {
        {"1.3!", 1.3f}, {"1.28!", 1.28f}, {"2!", 2.0f},    {" 1 . 3 !", 1.3f}, {"\t1\n.25)", 1.25f},
        {"!", 0.0f},    {"", 0.0f},       {"x1.3", 0.0f},  {"-1.5!", -1.5f},   {"+2.5", 2.5f},
        {".5!", 0.5f},  {"1.2.3", 1.2f},  {"1E1!", 10.0f}, {"1D2", 100.0f},    {"1e-1", 0.1f},
        {"1E!", 1.0f},  {"&H1F!", 31.0f}, {"&O17", 15.0f}, {"&hff", 255.0f},   {"1e99", 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(leadingNumber(c.text), c.value) << c.text;
}

// A reply equal to a threshold is not below it, while 1.27 and 1.29 fall below their thresholds.
TEST(LeadingNumber, ExactlyTheThresholdMeetsIt) {
    EXPECT_FALSE(leadingNumber("1.3!") < eepromVersionThreshold);
    EXPECT_FALSE(leadingNumber("1.28!") < acknowledgedVersionThreshold);
    EXPECT_TRUE(leadingNumber("1.27!") < acknowledgedVersionThreshold);
    EXPECT_TRUE(leadingNumber("1.29!") < eepromVersionThreshold);
}

TEST(LocaleNumber, FollowsTheGivenDecimalSeparator) {
    EXPECT_EQ(parseLocaleNumber("1.3", '.'), 1.3f);
    EXPECT_EQ(parseLocaleNumber(" 2 ", '.'), 2.0f);
    EXPECT_EQ(parseLocaleNumber("-0.5", '.'), -0.5f);
    EXPECT_EQ(parseLocaleNumber("1,3", ','), 1.3f);
    EXPECT_EQ(parseLocaleNumber("1.3", ','), std::nullopt);
    EXPECT_EQ(parseLocaleNumber("1,3", '.'), std::nullopt);
    // Anything other than an optional sign, digits and one separator with blanks around gives
    // nullopt.
    for (const char* bad : {"", " ", "abc", "1.3x", "1..3", ".", "1e3", "nan", "inf"})
        EXPECT_EQ(parseLocaleNumber(bad, '.'), std::nullopt) << bad;
}

TEST(NumberText, ShortestTextOfAtMostSevenDigits) {
    EXPECT_EQ(numberText(1.3f, '.'), "1.3");
    EXPECT_EQ(numberText(1.0f, '.'), "1");
    EXPECT_EQ(numberText(1.28f, '.'), "1.28");
    EXPECT_EQ(numberText(1.3f, ','), "1,3");
    EXPECT_EQ(numberText(0.0f, '.'), "0");
    EXPECT_EQ(numberText(1.0f / 3.0f, '.'), "0.3333333");
    EXPECT_EQ(numberText(12.5f, '.'), "12.5");
    EXPECT_EQ(numberText(10.0f, '.'), "10");
    EXPECT_EQ(numberText(100.0f, '.'), "100");
    EXPECT_EQ(numberText(-0.0f, '.'), "0");
    // 1e7 needs eight digits, so the text switches to exponent form.
    EXPECT_EQ(numberText(1e7f, '.'), "1E+07");
}

} // namespace
} // namespace korvel
