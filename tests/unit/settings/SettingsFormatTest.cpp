#include "SettingsFormat.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

using namespace std::string_literals;

SettingsValues values(int port, int speed, std::string app, std::string eeprom, std::string package,
                      bool checkHexFiles = true) {
    return {port, speed, std::move(app), std::move(eeprom), std::move(package), checkHexFiles};
}

struct ReadCase {
    const char* name;
    std::string text;
    SettingsValues expected;
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class ReadsSettings : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadsSettings, GivesTheFileChoices) {
    EXPECT_EQ(parseSettings(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadsSettings,
    testing::Values(
        ReadCase{"AsWritten", "0\r\n5\r\n\"C:\\fw\\app.hex\"\r\n\"\"\r\n\"\"\r\n",
                 values(0, 5, "C:\\fw\\app.hex", "", "")},
        ReadCase{"LineFeedsOnly", "3\n9\n\"/a.hex\"\n\"/b.eep\"\n\"/c.hct\"\n",
                 values(3, 9, "/a.hex", "/b.eep", "/c.hct")},
        ReadCase{"CarriageReturnsOnly", "1\r2\r\"a\"\r\"b\"\r\"c\"", values(1, 2, "a", "b", "c")},
        ReadCase{"CommasOnOneLine", "7,0,\"a\",\"b\",\"c\"", values(7, 0, "a", "b", "c")},
        ReadCase{"NoFinalLineEnd", "0\r\n5\r\n\"\"\r\n\"\"\r\n\"x\"", values(0, 5, "", "", "x")},
        ReadCase{"BlanksBeforeItemsAndAfterUnquotedTexts",
                 "  2\r\n\t4\r\n  /a b.hex  \r\n \"\"\r\n\"\"", values(2, 4, "/a b.hex", "", "")},
        ReadCase{"CommasInsideQuotesKept", "0\r\n5\r\n\"/fw/a,b.hex\"\r\n\"\"\r\n\"\"",
                 values(0, 5, "/fw/a,b.hex", "", "")},
        // Another tool's unquoted path is cut at its comma and shifts the rest.
        ReadCase{"UnquotedCommaSplitsTheItem", "0\r\n5\r\n/fw/a,b.hex\r\n\"c\"\r\n\"d\"",
                 values(0, 5, "/fw/a", "b.hex", "c")},
        ReadCase{"NotANumberReadsZero", "com\r\nfast\r\n\"\"\r\n\"\"\r\n\"\"",
                 values(0, 0, "", "", "")},
        ReadCase{"NoChoiceAccepted", "-1\r\n-1\r\n\"\"\r\n\"\"\r\n\"\"",
                 values(-1, -1, "", "", "")},
        ReadCase{"TextAfterClosingQuoteDropped", "0\r\n5\r\n\"a\" junk\r\n\"b\"\r\n\"c\"",
                 values(0, 5, "a", "b", "c")},
        // The HEX check's switch: a sixth item, only "hex-check=off" turns it off.
        ReadCase{"HexCheckOff", "0\r\n5\r\n\"\"\r\n\"\"\r\n\"\"\r\nhex-check=off\r\n",
                 values(0, 5, "", "", "", false)},
        ReadCase{"HexCheckOffInAnyCaseAfterBlankLines",
                 "0\r\n5\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n  HEX-Check=Off  \r\n",
                 values(0, 5, "", "", "", false)},
        ReadCase{"AnyOtherSixthItemLeavesTheCheckOn",
                 "0\r\n5\r\n\"\"\r\n\"\"\r\n\"\"\r\n\"hex-check=off\r\n", values(0, 5, "", "", "")},
        // An unquoted comma shifts the items: what lands sixth is no switch.
        ReadCase{"ShiftedNameIsNoSwitch", "0\r\n5\r\n/fw/a,b.hex\r\n\"c\"\r\n\"d\"",
                 values(0, 5, "/fw/a", "b.hex", "c")},
        // File names are bytes: no encoding is assumed, and a NUL does not end them.
        ReadCase{"NamesAreBytesNotText",
                 "0\r\n5\r\n\"/fw/\xff\xfe v1.hex\"\r\n\"/fw/a\0b.eep\"\r\n\"\""s,
                 values(0, 5, "/fw/\xff\xfe v1.hex", "/fw/a\0b.eep"s, "")}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailCase {
    const char* name;
    std::string text;
    friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
};

class RefusesSettings : public testing::TestWithParam<FailCase> {};

TEST_P(RefusesSettings, Throws) {
    EXPECT_THROW(parseSettings(GetParam().text), SettingsFormatError);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusesSettings,
    testing::Values(FailCase{"Empty", ""}, FailCase{"ThreeLines", "0\r\n5\r\n\"a\"\r\n"},
                    FailCase{"OnlyBlanksLeft", "0\r\n5\r\n\"a\"\r\n\"b\"\r\n   "},
                    FailCase{"PortPastLastEntry", "8\r\n5\r\n\"\"\r\n\"\"\r\n\"\""},
                    FailCase{"PortBelowNoChoice", "-2\r\n5\r\n\"\"\r\n\"\"\r\n\"\""},
                    FailCase{"SpeedPastLastEntry", "0\r\n10\r\n\"\"\r\n\"\"\r\n\"\""},
                    FailCase{"HugeNumber", "1e300\r\n5\r\n\"\"\r\n\"\"\r\n\"\""},
                    FailCase{"UnterminatedQuote", "0\r\n5\r\n\"a\r\n\"b\"\r\n\"c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WritesSettings, OneItemPerLineWithQuotedNames) {
    EXPECT_EQ(formatSettings(values(0, 5, "C:\\fw\\app.hex", "", "")),
              "0\r\n5\r\n\"C:\\fw\\app.hex\"\r\n\"\"\r\n\"\"\r\n");
    EXPECT_EQ(formatSettings(values(-1, 9, "a", "b", "c")),
              "-1\r\n9\r\n\"a\"\r\n\"b\"\r\n\"c\"\r\n");
}

// The check on, the file holds the five items it always held; off, a sixth line
// that a reader of five items never reaches.
TEST(WritesSettings, TheHexCheckOnlyWhenItIsOff) {
    EXPECT_EQ(formatSettings(values(0, 5, "a", "", "", true)),
              "0\r\n5\r\n\"a\"\r\n\"\"\r\n\"\"\r\n");
    EXPECT_EQ(formatSettings(values(0, 5, "a", "", "", false)),
              "0\r\n5\r\n\"a\"\r\n\"\"\r\n\"\"\r\nhex-check=off\r\n");
}

TEST(WritesSettings, ReadsBackWhatItWrites) {
    for (const bool check : {true, false}) {
        const auto written =
            values(7, -1, "/home/u/fw, v2/app 1.hex", " lead.eep", "/p/ü.hct", check);
        EXPECT_EQ(parseSettings(formatSettings(written)), written);
    }
}

TEST(WritesSettings, RefusesNamesThatWouldReadBackDifferent) {
    for (const char* name : {"/a\"b.hex", "/a\nb.hex", "/a\rb.hex"}) {
        EXPECT_THROW(formatSettings(values(0, 5, "", name, "")), SettingsFormatError) << name;
    }
}

} // namespace
} // namespace korvel
