// What korvel-load tells scripts: the exit status of every end, JSON strings
// that keep any bytes, and the trace's lines.
#include "ExitStatus.h"
#include "JsonLines.h"
#include "WireTrace.h"

#include <csignal>
#include <gtest/gtest.h>

namespace korvel::cli {
namespace {

// Builds a result with only outcome and reason set, leaving every other field at its default.
DownloadResult ended(Outcome outcome, EndReason reason = EndReason::None) {
    DownloadResult result;
    result.outcome = outcome;
    result.reason = reason;
    return result;
}

// Each failing reason gives the same status whether the outcome is Failed, Refused or Stopped.
// Port reasons give 3 (except PortError, which gives 1), bootloader reasons 4, transfer reasons 5,
// file-content reasons 6, and NothingSelected 1.
TEST(ExitStatusOfAnEnd, FollowsTheReasonOfEveryEndThatDidNotSucceed) {
    const std::pair<EndReason, int> table[] = {
        {EndReason::PortMissing, 3},
        {EndReason::PortBusy, 3},
        {EndReason::PortForbidden, 3},
        {EndReason::PortError, 1},
        {EndReason::NoResetLines, 1},
        {EndReason::NoBootloader, 4},
        {EndReason::WrongBootloader, 4},
        {EndReason::NotPackageBootloader, 4},
        {EndReason::PackageMismatch, 4},
        {EndReason::EepromUnsupported, 4},
        {EndReason::LineRejected, 5},
        {EndReason::TargetLost, 5},
        {EndReason::TargetRestarted, 5},
        {EndReason::NoEndMarker, 5},
        {EndReason::FileError, 5},
        {EndReason::FlashFileWithoutData, 5},
        {EndReason::EndNotConfirmed, 5},
        {EndReason::DataFileUnreadable, 6},
        {EndReason::BadPackageFile, 6},
        {EndReason::BadHexFile, 6},
        {EndReason::NothingSelected, 1},
    };
    for (const auto& [reason, status] : table)
        for (const Outcome outcome : {Outcome::Failed, Outcome::Refused, Outcome::Stopped})
            EXPECT_EQ(code(exitStatusFor(ended(outcome, reason))), status)
                << "reason " << static_cast<int>(reason);
}

// Succeeded and VersionShown give Success, and Cancelled and Abandoned give Interrupted whatever
// their reason. Abandoned with TargetLost would otherwise map to 5.
TEST(ExitStatusOfAnEnd, SuccessAndCancelWhateverTheReason) {
    EXPECT_EQ(exitStatusFor(ended(Outcome::Succeeded)), ExitStatus::Success);
    EXPECT_EQ(exitStatusFor(ended(Outcome::VersionShown)), ExitStatus::Success);
    EXPECT_EQ(exitStatusFor(ended(Outcome::Cancelled)), ExitStatus::Interrupted);
    EXPECT_EQ(exitStatusFor(ended(Outcome::Abandoned, EndReason::TargetLost)),
              ExitStatus::Interrupted);
}

// firstFailure returns the first status other than Success in the order given, or Success when
// there is none. Interrupted only wins when nothing else failed before it.
TEST(ExitStatusOfSeveralBoards, IsTheFirstThatDidNotSucceedInPortOrder) {
    using S = ExitStatus;
    EXPECT_EQ(firstFailure({S::Success, S::Success}), S::Success);
    EXPECT_EQ(firstFailure({S::Success, S::TransferFailed, S::PortNotOpened}), S::TransferFailed);
    EXPECT_EQ(firstFailure({S::FileUnreadable, S::Interrupted}), S::FileUnreadable);
}

// With signal 0 the result is the first failure. Any signal gives 128 plus its number, even when
// every board succeeded: SIGINT (2) gives 130, SIGTERM (15) gives 143 and SIGHUP (1) gives 129.
TEST(ExitStatusOfARun, IsTheSignalsWheneverOneEndedIt) {
    using S = ExitStatus;
    EXPECT_EQ(runStatus({S::Success, S::TransferFailed}, 0), S::TransferFailed);
    // A missing first port and Ctrl-C: the script learns it was interrupted.
    EXPECT_EQ(code(runStatus({S::PortNotOpened, S::Interrupted}, SIGINT)), 130);
    EXPECT_EQ(code(runStatus({S::PortNotOpened, S::Interrupted}, SIGTERM)), 143);
    EXPECT_EQ(code(runStatus({S::FileUnreadable}, SIGHUP)), 129);
    // Too late to stop the boards, yet the run was interrupted.
    EXPECT_EQ(code(runStatus({S::Success, S::Success}, SIGINT)), 130);
}

TEST(JsonStrings, KeepEveryByteInAsciiText) {
    EXPECT_EQ(jsonString("Opening the file a.hex."), "\"Opening the file a.hex.\"");
    EXPECT_EQ(jsonString("say \"hi\"\\"), R"("say \"hi\"\\")");
    EXPECT_EQ(jsonString("a\r\n\tb"), R"("a\r\n\tb")");
    EXPECT_EQ(jsonString(std::string("\0\x1f\x7f", 3)), R"("\u0000\u001f\u007f")");
    // Each byte from 0x80 is its Latin-1 character: UTF-8 or not, the bytes come back.
    EXPECT_EQ(jsonString("fw \xff\xfe \xc3\xa9"), R"("fw \u00ff\u00fe \u00c3\u00a9")");
}

// decimal(value, places) always writes '.' with a fixed number of places and rounds the rest away:
// 0.0000004 at 6 places gives "0.000000".
TEST(JsonNumbers, HaveAPointWhateverTheLocale) {
    EXPECT_EQ(decimal(2.5, 3), "2.500");
    EXPECT_EQ(decimal(0.0000004, 6), "0.000000");
}

// A trace line is the time with six decimals, the port, TX or RX, each byte as two upper-case hex
// digits, and then the bytes between bars, with unprintable bytes shown as '.': 0x00 and 0xFF both
// appear as '.'.
TEST(TraceLines, ShowTheBytesInHexAndAsText) {
    EXPECT_EQ(traceLine(1.5, "/dev/ttyUSB0", Direction::Sent, "$@&$"),
              "1.500000 /dev/ttyUSB0 TX 24 40 26 24 |$@&$|");
    EXPECT_EQ(traceLine(0.25, "ttyS1", Direction::Received, std::string("V\x00\xff", 3)),
              "0.250000 ttyS1 RX 56 00 FF |V..|");
}

// A port's name is one field of one line, however it was given.
TEST(TraceLines, EscapeThePortAsTheJsonReportDoes) {
    EXPECT_EQ(traceLine(0,
                        "./port\nline\x01"
                        "caf\xe9",
                        Direction::Sent, "$"),
              "0.000000 ./port\\nline\\u0001caf\\u00e9 TX 24 |$|");
}

// Only a received chunk that is exactly "~" or "@#" gets a bracketed meaning. The same bytes sent,
// or with anything appended, get none.
TEST(TraceLines, GiveTheMeaningOfReceivedVerdicts) {
    EXPECT_EQ(traceLine(0, "p", Direction::Received, "~"), "0.000000 p RX 7E |~| [line accepted]");
    EXPECT_EQ(traceLine(0, "p", Direction::Received, "@#"),
              "0.000000 p RX 40 23 |@#| [file written, end of file]");
    // Sent bytes and received chunks with anything else carry no meaning.
    EXPECT_EQ(traceLine(0, "p", Direction::Sent, "~"), "0.000000 p TX 7E |~|");
    EXPECT_EQ(traceLine(0, "p", Direction::Received, "~x"), "0.000000 p RX 7E 78 |~x|");
}

} // namespace
} // namespace korvel::cli
