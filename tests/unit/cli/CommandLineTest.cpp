// What korvel-load makes of its command line: the options a download gets,
// and the one line that says what is wrong with the rest.
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace korvel::cli {
namespace {

// Returns the UsageError's problem text, or "" when parsing produced anything else. An expected ""
// therefore means the arguments were accepted.
std::string problemWith(const std::vector<std::string>& args) {
    const auto parsed = parseCommandLine(args);
    const auto* usage = std::get_if<UsageError>(&parsed);
    return usage ? usage->problem : "";
}

// One row of the table: `name` becomes the test's suffix, `args` holds the command line without
// the program name, and `problem` is the exact message expected.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* problem;
};

// gtest finds this overload by argument-dependent lookup and uses it to print a parameter.
// Printing only the row's name keeps the argument vector out of test names and failure output.
void PrintTo(const UsageCase& row, std::ostream* out) {
    *out << row.name;
}

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

// The whole message is compared for equality, so any change in wording fails its row.
TEST_P(UsageErrors, SayWhatIsWrong) {
    EXPECT_EQ(problemWith(GetParam().args), GetParam().problem);
}

// Rows with a file or device option refuse a following option and suggest "./name" instead. --baud
// gets no such hint, since a rate is never a file. Empty values, a --wait-limit without --wait or
// --reset, limits outside 1 to 3600 or not whole, and an --mcu without --check or outside the chip
// list are each refused. The final lambda names every instance after its row, so row names must be
// unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageErrors,
    ::testing::Values(
        // An option where a value belongs would be taken as the value, and lost.
        UsageCase{"OptionAsFile",
                  {"--port", "x", "--flash", "--json"},
                  "--flash takes a file, not the option --json (a file of that name is ./--json)"},
        UsageCase{"OptionAsDevice",
                  {"--port", "--wait", "--flash", "a.hex"},
                  "--port takes a device, not the option --wait (a device of that name is "
                  "./--wait)"},
        UsageCase{"ShortOptionAsTrace",
                  {"--port", "x", "--trace", "-h"},
                  "--trace takes a file, not the option -h (a file of that name is ./-h)"},
        UsageCase{"OptionAsPackageWithEquals",
                  {"--port", "x", "--package=--quiet"},
                  "--package takes a file, not the option --quiet (a file of that name is "
                  "./--quiet)"},
        UsageCase{"OptionAsRate",
                  {"--port", "x", "--baud", "--json"},
                  "--baud takes a rate, not the option --json"},
        UsageCase{"RateNoPortTakes",
                  {"--port", "x", "--baud", "300000"},
                  "--baud takes one of 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, "
                  "57600, 115200, 230400, 250000, 460800, 500000, 921600, 1000000, not 300000"},
        UsageCase{"EmptyFlash", {"--port", "x", "--flash", ""}, "--flash needs a file"},
        UsageCase{"EmptyEeprom", {"--port", "x", "--eeprom="}, "--eeprom needs a file"},
        UsageCase{"EmptyPackage", {"--port", "x", "--package", ""}, "--package needs a file"},
        UsageCase{"EmptyPort", {"--port", ""}, "--port needs a device"},
        UsageCase{"EmptySecondPort", {"--port", "x", "--port", ""}, "--port needs a device"},
        UsageCase{"EmptyTrace", {"--port", "x", "--trace="}, "--trace needs a file"},
        UsageCase{"WaitLimitInJumpMode",
                  {"--port", "x", "--wait-limit", "5"},
                  "--wait-limit needs --wait or --reset"},
        UsageCase{"WaitLimitOutOfRange",
                  {"--port", "x", "--wait", "--wait-limit", "0"},
                  "--wait-limit takes a number of seconds from 1 to 3600, not 0"},
        UsageCase{"WaitLimitNotWhole",
                  {"--port", "x", "--wait", "--wait-limit", "2.5"},
                  "--wait-limit takes a number of seconds from 1 to 3600, not 2.5"},
        UsageCase{
            "ChipWithoutCheck", {"--port", "x", "--mcu", "atmega328p"}, "--mcu needs --check"},
        UsageCase{"UnknownChip",
                  {"--check", "a.hex", "--mcu", "atmega8"},
                  "--mcu takes one of atmega168, atmega328p, atmega644p, atmega1284p, "
                  "atmega2560, not atmega8"}),
    [](const auto& info) { return std::string(info.param.name); });

// A value after a value-taking option stays a value, even when it starts like an option.
// "./--wait" is a device, and "--jsonx", which names no option, becomes the trace file without
// switching json on. Without --wait or --reset the mode stays Jump.
TEST(Options, KeepNamesThatOnlyLookLikeOptions) {
    const auto parsed =
        parseCommandLine({"--port", "./--wait", "--flash", "./--json", "--trace", "--jsonx"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << problemWith({});
    const auto& options = std::get<Options>(parsed);
    // ports is a vector because --port may be given more than once, each occurrence adding a
    // device.
    EXPECT_EQ(options.ports, std::vector<std::string>{"./--wait"});
    EXPECT_EQ(options.flashFile, "./--json");
    EXPECT_EQ(options.traceFile, "--jsonx");
    EXPECT_FALSE(options.json);
    EXPECT_EQ(options.mode, StartMode::Jump);
}

// Names are told apart by their bytes: two that are no UTF-8 are not one.
TEST(Options, TwoPortNamesThatAreNoTextAreTwoDevices) {
    // Two names that differ in one byte, neither valid UTF-8, count as two devices and are
    // accepted.
    EXPECT_EQ(problemWith({"--port", "./port-caf\xE9", "--port", "./port-caf\xE8"}), "");
    // A name that comes to the same path as an earlier one through "dir/.." is refused, and the
    // message quotes both names as given.
    EXPECT_EQ(problemWith({"--port", "./port-caf\xE9", "--port", "port-caf\xE9/../port-caf\xE9"}),
              "--port port-caf\xE9/../port-caf\xE9 is the same device as ./port-caf\xE9");
}

// The wait for the bootloader ends by itself after a reset korvel-load made;
// waiting for the user's own reset has no end unless asked for.
TEST(Options, WaitModeHasALimitAfterItsOwnReset) {
    using std::chrono::seconds;
    // Each row pairs arguments with the expected waitLimit. --wait alone has none; a --reset gets
    // defaultWaitAfterReset unless --wait-limit sets it; --wait with --wait-limit uses that limit;
    // jump mode has none.
    const std::pair<std::vector<std::string>, std::optional<seconds>> cases[] = {
        {{"--port", "x", "--wait"}, std::nullopt},
        {{"--port", "x", "--reset", "dtr"}, defaultWaitAfterReset},
        {{"--port", "x", "--reset", "rts", "--wait-limit", "30"}, seconds(30)},
        {{"--port", "x", "--wait", "--wait-limit", "2"}, seconds(2)},
        {{"--port", "x"}, std::nullopt},
    };
    for (const auto& [args, limit] : cases) {
        const auto parsed = parseCommandLine(args);
        ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << problemWith(args);
        // args.back() is printed with a failure to tell which row it came from.
        EXPECT_EQ(std::get<Options>(parsed).waitLimit, limit) << args.back();
    }
}

// --check's own file counts as flash. Flash files come first, in the order given, followed by the
// EEPROM files, even though --eeprom appeared before --flash here. The chip name is matched
// regardless of case and stored in lower case: "ATmega2560" becomes "atmega2560".
TEST(Options, CheckTakesFlashAndEepromFilesAndTheChip) {
    using Memory = HexDestination::Memory;
    const auto parsed = parseCommandLine(
        {"--check", "a.hex", "--eeprom", "a.eep", "--flash", "b.hex", "--mcu", "ATmega2560"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const auto& options = std::get<Options>(parsed);
    EXPECT_EQ(options.action, Options::Action::CheckFiles);
    EXPECT_EQ(options.filesToCheck,
              (std::vector<FileToCheck>{
                  {"a.hex", Memory::Flash}, {"b.hex", Memory::Flash}, {"a.eep", Memory::Eeprom}}));
    ASSERT_NE(options.chip, nullptr);
    EXPECT_EQ(options.chip->name, "atmega2560");
}

// --list-ports needs no --port, and --json applies to the list.
TEST(Options, ListPortsTakesJson) {
    const auto parsed = parseCommandLine({"--list-ports", "--json"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    EXPECT_EQ(std::get<Options>(parsed).action, Options::Action::ListPorts);
    EXPECT_TRUE(std::get<Options>(parsed).json);
}

// The speed list's rates keep their positions (the window's list); the faster
// ones go beside them, the position staying at its default.
TEST(Rates, TheListsRatesByPositionAndFasterOnesAsThemselves) {
    // Rates in the window's list map to their index in that list: 1200 is 0 and 115200 is 9. A
    // rate beyond the list leaves speedPosition at defaultSpeedPosition and sets fasterSpeed to
    // the rate itself.
    const std::tuple<const char*, int, std::optional<int>> cases[] = {
        {"1200", 0, std::nullopt},
        {"115200", 9, std::nullopt},
        {"230400", defaultSpeedPosition, 230400},
        {"1000000", defaultSpeedPosition, 1000000},
    };
    for (const auto& [rate, position, faster] : cases) {
        const auto parsed = parseCommandLine({"--port", "x", "--baud", rate});
        // std::get throws std::bad_variant_access if the rate is refused, so a refused row fails
        // the test with an exception instead of an expectation.
        const auto& options = std::get<Options>(parsed);
        EXPECT_EQ(options.speedPosition, position) << rate;
        EXPECT_EQ(options.fasterSpeed, faster) << rate;
    }
}

// mergeRecords stays false unless --merge-records is given.
TEST(MergeRecords, IsOffUnlessAsked) {
    EXPECT_FALSE(std::get<Options>(parseCommandLine({"--port", "x"})).mergeRecords);
    EXPECT_TRUE(
        std::get<Options>(parseCommandLine({"--port", "x", "--merge-records"})).mergeRecords);
}

} // namespace
} // namespace korvel::cli
