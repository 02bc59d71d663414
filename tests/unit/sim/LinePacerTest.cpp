#include "LinePacer.h"

#include <gtest/gtest.h>

namespace korvel::sim {
namespace {

using namespace std::chrono_literals;

const SimTime t0 = SimTime{} + 1h;

TEST(LinePacer, WithoutARateEverythingIsDueAtOnce) {
    LinePacer pacer;
    EXPECT_EQ(pacer.timeFor(1000), SimDuration::zero());
    EXPECT_EQ(pacer.schedule(t0, 43, 2), (std::vector<SimTime>{t0, t0}));
}

TEST(LinePacer, ACharacterIsTenBitsRoundedUp) {
    EXPECT_EQ(LinePacer(1000).timeFor(1), 10ms);
    EXPECT_EQ(LinePacer(19200).timeFor(1), 520834ns); // 520833.3 ns, never early
    EXPECT_EQ(LinePacer(19200).timeFor(3), 1562500ns);
    EXPECT_EQ(LinePacer(115200).timeFor(44), 3819445ns);
}

TEST(LinePacer, AnAnswerFollowsTheRequestOneCharacterAtATime) {
    LinePacer pacer(1000);
    // An 11-character record answered with two characters.
    EXPECT_EQ(pacer.schedule(t0, 11, 2), (std::vector<SimTime>{t0 + 120ms, t0 + 130ms}));
}

TEST(LinePacer, AnswersQueueBehindEachOtherOnTheLine) {
    LinePacer pacer(1000);
    EXPECT_EQ(pacer.schedule(t0, 1, 1), std::vector<SimTime>{t0 + 20ms});
    // Requested while the first answer still occupies the line.
    EXPECT_EQ(pacer.schedule(t0, 0, 2), (std::vector<SimTime>{t0 + 30ms, t0 + 40ms}));
    // Long after: only the request's own time counts.
    EXPECT_EQ(pacer.schedule(t0 + 1s, 3, 1), std::vector<SimTime>{t0 + 1s + 40ms});
}

} // namespace
} // namespace korvel::sim
