#include "SimOptions.h"

#include <gtest/gtest.h>
#include <vector>

namespace korvel::sim {
namespace {

ParsedOptions parse(std::vector<std::string_view> args) {
    return parseSimOptions(args);
}

TEST(SimOptions, DefaultsPlayAStandardApplication) {
    const auto parsed = parse({});
    ASSERT_TRUE(parsed.options);
    const SimConfig& config = parsed.options->config;
    EXPECT_EQ(config.kind, TargetKind::Standard);
    EXPECT_EQ(config.start, StartState::Application);
    EXPECT_EQ(config.version, "1.3");
    EXPECT_EQ(config.flashSize, 65536u);
    EXPECT_EQ(config.eepromSize, 4096u);
    EXPECT_FALSE(config.baud);
    EXPECT_TRUE(config.faults.empty());
    EXPECT_FALSE(config.restartTime);
}

TEST(SimOptions, EveryOptionIsTaken) {
    const auto parsed = parse({"--kind",
                               "package",
                               "--version=2.0",
                               "--start",
                               "reset",
                               "--announce-now",
                               "--flash-size",
                               "131072",
                               "--eeprom-size=512",
                               "--fault",
                               "checksum:3",
                               "--fault",
                               "vanish:10",
                               "--noise-ready",
                               "--baud",
                               "19200",
                               "--log",
                               "/tmp/wire.log",
                               "--flash-out",
                               "f.bin",
                               "--eeprom-out",
                               "e.bin",
                               "--link",
                               "/tmp/ttyKORVEL",
                               "--exit-after-eof",
                               "--seed",
                               "7",
                               "--restart-ms",
                               "250",
                               "--quiet"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const SimOptions& options = *parsed.options;
    EXPECT_EQ(options.config.kind, TargetKind::Package);
    EXPECT_EQ(options.config.version, "2.0");
    EXPECT_EQ(options.config.start, StartState::Reset);
    EXPECT_EQ(options.config.flashSize, 131072u);
    EXPECT_EQ(options.config.eepromSize, 512u);
    EXPECT_EQ(options.config.faults, (std::map<std::uint64_t, FaultKind>{{3, FaultKind::Checksum},
                                                                         {10, FaultKind::Vanish}}));
    EXPECT_TRUE(options.config.noiseReady);
    EXPECT_EQ(options.config.baud, 19200u);
    EXPECT_TRUE(options.config.exitAfterEof);
    EXPECT_EQ(options.log, std::filesystem::path("/tmp/wire.log"));
    EXPECT_EQ(options.flashOut, std::filesystem::path("f.bin"));
    EXPECT_EQ(options.eepromOut, std::filesystem::path("e.bin"));
    EXPECT_EQ(options.link, std::filesystem::path("/tmp/ttyKORVEL"));
    EXPECT_EQ(options.seed, 7u);
    EXPECT_EQ(options.config.restartTime, std::chrono::milliseconds(250));
    EXPECT_TRUE(options.announceNow);
    EXPECT_TRUE(options.quiet);
}

TEST(SimOptions, NoiseOptionsForAConfusedLine) {
    const auto parsed = parse({"--noise-verdicts", "--fault", "burst:4"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_TRUE(parsed.options->config.noiseAfterVerdicts);
    EXPECT_EQ(parsed.options->config.faults,
              (std::map<std::uint64_t, FaultKind>{{4, FaultKind::Burst}}));
}

struct BadCase {
    std::vector<std::string_view> args;
    const char* message;
};

void PrintTo(const BadCase& c, std::ostream* out) {
    for (const auto arg : c.args)
        *out << arg << ' ';
}

class BadCommandLines : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLines, AreRefusedWithAReason) {
    const auto parsed = parse(GetParam().args);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadCommandLines,
    ::testing::Values(BadCase{{"--kind", "other"}, "--kind takes standard or package"},
                      BadCase{{"--start", "boot"}, "--start takes app or reset"},
                      BadCase{{"--baud", "0"}, "--baud takes a rate from 1 to 4000000"},
                      BadCase{{"--baud", "9600x"}, "--baud takes a rate from 1 to 4000000"},
                      BadCase{{"--flash-size", "-1"},
                              "--flash-size takes a number of bytes from 1 to 4294967296"},
                      BadCase{{"--eeprom-size", "4294967297"},
                              "--eeprom-size takes a number of bytes from 1 to 4294967296"},
                      BadCase{{"--fault", "checksum"},
                              "--fault takes KIND:N, KIND one of checksum, write, silent, vanish, "
                              "garbage, burst, reset and N "
                              "a record number from 1"},
                      BadCase{{"--fault", "melt:3"},
                              "--fault takes KIND:N, KIND one of checksum, write, silent, vanish, "
                              "garbage, burst, reset and N "
                              "a record number from 1"},
                      BadCase{{"--fault", "write:0"},
                              "--fault takes KIND:N, KIND one of checksum, write, silent, vanish, "
                              "garbage, burst, reset and N "
                              "a record number from 1"},
                      BadCase{{"--fault", "write:3", "--fault", "silent:3"},
                              "--fault: record 3 already has a fault"},
                      BadCase{{"--log"}, "--log needs a value"},
                      BadCase{{"--flash-out="}, "--flash-out needs a value"},
                      BadCase{{"--frobnicate"}, "unknown option --frobnicate"},
                      BadCase{{"--frobnicate=3"}, "unknown option --frobnicate"},
                      BadCase{{"-x"}, "unknown option -x"},
                      BadCase{{"--e", "1"}, "ambiguous option --e"},
                      BadCase{{"--quiet=yes"}, "--quiet takes no value"},
                      BadCase{{"--restart-ms", "soon"},
                              "--restart-ms takes a number of milliseconds from 0 to 60000"},
                      BadCase{{"--restart-ms=60001"},
                              "--restart-ms takes a number of milliseconds from 0 to 60000"},
                      BadCase{{"--link", "/tmp/t", "--seed"}, "--seed needs a value"},
                      BadCase{{"device"}, "unexpected argument device"}));

// getopt_long's own conveniences: unambiguous abbreviations, and options and
// values in any order.
TEST(SimOptions, AbbreviationsAndAnyOrder) {
    const auto parsed = parse({"--restart=0", "--qu", "--kind", "package"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->config.restartTime, std::chrono::milliseconds(0));
    EXPECT_TRUE(parsed.options->quiet);
    EXPECT_EQ(parsed.options->config.kind, TargetKind::Package);
}

TEST(SimOptions, HelpIsNoError) {
    for (const auto help : {"--help", "-h"}) {
        const auto parsed = parse({"--quiet", help});
        EXPECT_TRUE(parsed.help);
        EXPECT_FALSE(parsed.options);
    }
}

// Every option the parser takes is in --help, with its argument.
TEST(SimOptions, HelpNamesEveryOption) {
    for (const auto* option :
         {"--kind standard|package", "--version TEXT", "--start app|reset", "--announce-now",
          "--link PATH", "--flash-size BYTES", "--eeprom-size BYTES", "--flash-out FILE",
          "--eeprom-out FILE", "--fault KIND:N", "--noise-ready", "--noise-verdicts", "--baud RATE",
          "--restart-ms N", "--log FILE", "--exit-after-eof", "--seed N", "--quiet", "-h, --help"})
        EXPECT_NE(simUsage().find(option), std::string_view::npos) << option;
}

} // namespace
} // namespace korvel::sim
