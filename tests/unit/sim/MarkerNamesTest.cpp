// The host, korvel-sim and the bootloader each spell the protocol's characters
// in a header of their own, under the same names: this holds every name to its
// character at all three ends at once, and fails to build where an end lacks one.
#include "Markers.h"
#include "TargetMarkers.h"
#include "korvel_markers.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

struct MarkerName {
    const char* name;
    char wire;                // what the line carries
    std::optional<char> host; // none where the host never names it
    char sim;
    char firmware;
};

void PrintTo(const MarkerName& m, std::ostream* out) {
    *out << m.name;
}

// The same name at every end, so that no row can compare two names.
// clang-format off
#define EVERY_END(n, wire) MarkerName{#n, wire, korvel::marker::n, korvel::sim::marker::n, ::n}
#define TARGET_ENDS(n, wire) MarkerName{#n, wire, std::nullopt, korvel::sim::marker::n, ::n}
// clang-format on

class MarkerNames : public ::testing::TestWithParam<MarkerName> {};

TEST_P(MarkerNames, MeanOneCharacterAtEveryEnd) {
    const auto& m = GetParam();
    if (m.host) {
        EXPECT_EQ(*m.host, m.wire) << "host";
    }
    EXPECT_EQ(m.sim, m.wire) << "korvel-sim";
    EXPECT_EQ(m.firmware, m.wire) << "bootloader";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, MarkerNames,
    ::testing::Values(EVERY_END(readyAsk, '@'),
                      EVERY_END(readyAnd, '&'),
                      EVERY_END(jumpCommand, '$'),
                      EVERY_END(standardActive, '^'),
                      EVERY_END(packageActive, '('),
                      EVERY_END(standardReady, '!'),
                      EVERY_END(packageReady, ')'),
                      EVERY_END(version, 'V'),
                      EVERY_END(packageVersion, 'P'),
                      EVERY_END(eepromSelect, '*'),
                      EVERY_END(flashFollows, '!'),
                      TARGET_ENDS(recordStart, ':'),
                      EVERY_END(lineAck, '~'),
                      EVERY_END(flashWriteFail, '%'),
                      EVERY_END(checksumFail, '-'),
                      EVERY_END(successMarker, '@'),
                      EVERY_END(endMarker, '#')),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
