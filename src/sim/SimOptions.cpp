/*
 * Turns the simulator's command line into a SimOptions value. The long-option table and
 * applyOption are handed to targetio::parseCommandLine. applyOption sends options without a value
 * to applyFlag, and sends the rest to applyValue once empty values are screened. Each handler sets
 * a SimConfig field or a SimOptions field and answers with an error text, or an empty string when
 * the option was taken. Every numeric option is bounded by wholeNumber; simUsage holds the help
 * text.
 */
#include "SimOptions.h"

#include "LongOptions.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <vector>

namespace korvel::sim {

namespace {

// 2^32 = 4294967296, the upper bound for both memory sizes, matching the number quoted in the
// error text.
constexpr std::uint64_t largestMemory = std::uint64_t{1} << 32;
// Upper bound for --baud; 1 is the lower bound, so a zero rate is refused here.
constexpr std::uint64_t fastestBaud = 4'000'000;
// 60000 ms is one minute, the longest --restart-ms accepted; 0 is allowed and makes the restart
// instantaneous.
constexpr std::uint64_t longestRestartMs = 60'000;

// Parses the whole of text as a decimal number within [low, high]. For example "12x" stops early
// and fails, "-1" or "+1" fail on the sign, "" fails to parse, and a value past 2^64 fails as out
// of range. Each failure yields nullopt rather than a partial value.
std::optional<std::uint64_t> wholeNumber(std::string_view text, std::uint64_t low,
                                         std::uint64_t high) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Checking that end reached the end of text is what rejects trailing characters; from_chars
    // alone would accept "4096k" as 4096.
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Exact, case-sensitive names for the KIND part of --fault, so "Burst" is not recognised.
const std::map<std::string_view, FaultKind> faultNames = {
    {"checksum", FaultKind::Checksum}, {"write", FaultKind::Write},
    {"silent", FaultKind::Silent},     {"vanish", FaultKind::Vanish},
    {"garbage", FaultKind::Garbage},   {"burst", FaultKind::Burst},
    {"reset", FaultKind::Reset},
};

// Applies one option that takes a value; returns the problem, empty when sound.
std::string applyValue(SimOptions& options, std::string_view name, std::string_view value) {
    // Options that shape the simulated target go into config; file paths and the seed stay on
    // SimOptions.
    SimConfig& config = options.config;
    if (name == "--kind") {
        if (value == "standard")
            config.kind = TargetKind::Standard;
        else if (value == "package")
            config.kind = TargetKind::Package;
        else
            return "--kind takes standard or package";
    } else if (name == "--version") {
        // Any text is taken, including an empty one, which applyOption lets through only for this
        // option.
        config.version = std::string(value);
    } else if (name == "--start") {
        if (value == "app")
            config.start = StartState::Application;
        else if (value == "reset")
            config.start = StartState::Reset;
        else
            return "--start takes app or reset";
    } else if (name == "--flash-size" || name == "--eeprom-size") {
        // Both sizes share the range and error text; the conditional below picks which field
        // receives the value.
        const auto size = wholeNumber(value, 1, largestMemory);
        if (!size) return std::string(name) + " takes a number of bytes from 1 to 4294967296";
        (name == "--flash-size" ? config.flashSize : config.eepromSize) = *size;
    } else if (name == "--baud") {
        const auto baud = wholeNumber(value, 1, fastestBaud);
        if (!baud) return "--baud takes a rate from 1 to 4000000";
        // The range check above keeps the value within 4000000 before the narrowing cast.
        config.baud = static_cast<unsigned>(*baud);
    } else if (name == "--restart-ms") {
        const auto ms = wholeNumber(value, 0, longestRestartMs);
        if (!ms) return "--restart-ms takes a number of milliseconds from 0 to 60000";
        // restartTime becomes engaged even for 0, so a restart with zero deafness still counts as
        // set.
        config.restartTime = std::chrono::milliseconds(*ms);
    } else if (name == "--fault") {
        // For "burst:3", colon is 5, the kind is "burst" and N is 3. Without a colon the whole
        // text is looked up as the kind and number stays empty, so "burst" alone is refused.
        const auto colon = value.find(':');
        const auto kind = faultNames.find(value.substr(0, colon));
        const auto number = colon == std::string_view::npos
                                ? std::nullopt
                                : wholeNumber(value.substr(colon + 1), 1, UINT64_MAX);
        if (kind == faultNames.end() || !number)
            return "--fault takes KIND:N, KIND one of checksum, write, silent, vanish, garbage, "
                   "burst, reset and N a record number from 1";
        // Faults are keyed by record number, so a second --fault for the same record is refused
        // rather than replacing the first.
        if (!config.faults.emplace(*number, kind->second).second)
            return "--fault: record " + std::to_string(*number) + " already has a fault";
    } else if (name == "--seed") {
        // Bounded to 32 bits so the cast below cannot truncate; an absent seed leaves options.seed
        // empty.
        const auto seed = wholeNumber(value, 0, UINT32_MAX);
        if (!seed) return "--seed takes a number from 0 to 4294967295";
        options.seed = static_cast<std::uint32_t>(*seed);
    } else if (name == "--greeting") {
        config.greeting = std::string(value);
    } else if (name == "--link") {
        options.link = std::filesystem::path(value);
    } else if (name == "--log") {
        options.log = std::filesystem::path(value);
    } else if (name == "--flash-out") {
        options.flashOut = std::filesystem::path(value);
    } else if (name == "--eeprom-out") {
        options.eepromOut = std::filesystem::path(value);
    } else {
        // Reached by a value-taking name that none of the branches above handles.
        return "unknown option " + std::string(name);
    }
    return {};
}

// Sets the switch named by name and returns true, or returns false when name is not a known flag.
bool applyFlag(SimOptions& options, std::string_view name) {
    if (name == "--announce-now")
        options.announceNow = true;
    else if (name == "--noise-ready")
        options.config.noiseReady = true;
    else if (name == "--noise-verdicts")
        options.config.noiseAfterVerdicts = true;
    else if (name == "--exit-after-eof")
        options.config.exitAfterEof = true;
    else if (name == "--quiet")
        options.quiet = true;
    else
        return false;
    return true;
}

// Every long option; walked by walkLongOptions.
// clang-format off
constexpr option longOptions[] = {
    {"kind", required_argument, nullptr, 0},
    {"version", required_argument, nullptr, 0},
    {"start", required_argument, nullptr, 0},
    {"flash-size", required_argument, nullptr, 0},
    {"eeprom-size", required_argument, nullptr, 0},
    {"baud", required_argument, nullptr, 0},
    {"restart-ms", required_argument, nullptr, 0},
    {"fault", required_argument, nullptr, 0},
    {"seed", required_argument, nullptr, 0},
    {"greeting", required_argument, nullptr, 0},
    {"link", required_argument, nullptr, 0},
    {"log", required_argument, nullptr, 0},
    {"flash-out", required_argument, nullptr, 0},
    {"eeprom-out", required_argument, nullptr, 0},
    {"announce-now", no_argument, nullptr, 0},
    {"noise-ready", no_argument, nullptr, 0},
    {"noise-verdicts", no_argument, nullptr, 0},
    {"exit-after-eof", no_argument, nullptr, 0},
    {"quiet", no_argument, nullptr, 0},
    {"help", no_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};
// clang-format on

std::string applyOption(SimOptions& options, const std::string& name,
                        std::optional<std::string_view> value) {
    // An absent value means a flag; the ternary yields an empty string on success, matching
    // applyValue's convention.
    if (!value) return applyFlag(options, name) ? "" : "unknown option " + name;
    // An empty version is a valid test of a reply without a number.
    if (value->empty() && name != "--version") return name + " needs a value";
    // Names here carry their leading dashes, while longOptions lists them without.
    return applyValue(options, name, *value);
}

} // namespace

ParsedOptions parseSimOptions(std::span<const std::string_view> args) {
    // The program name is passed for use in messages; longOptions must stay in step with the names
    // applyFlag and applyValue compare against.
    return targetio::parseCommandLine<SimOptions>("korvel-sim", args, longOptions, applyOption);
}

std::string_view simUsage() {
    // The limits and defaults in this text are written out by hand, so changing a constant above
    // does not change them.
    return R"(Usage: korvel-sim [OPTION]...
A simulated target on a pseudo-terminal: the bootloader side of the protocol, for
demos, tests and benchmarks. Prints the device path as its first line.

Options:
  --kind standard|package   which bootloader to play (default standard)
  --version TEXT            version sent in the ready reply (default 1.3)
  --start app|reset         running application (default) or freshly reset bootloader
  --announce-now            a reset bootloader announces itself at once
  --link PATH               symbolic link PATH to the device, removed at exit
  --flash-size BYTES        flash memory size (default 65536)
  --eeprom-size BYTES       EEPROM size (default 4096)
  --flash-out FILE          write the flash image here (raw binary)
  --eeprom-out FILE         write the EEPROM image here (raw binary)
  --fault KIND:N            fault on the N-th record (checksum, write, silent, vanish, garbage,
                            burst: a megabyte of noise at once, reset: the target restarts and
                            its bootloader announces itself instead of a verdict)
  --greeting TEXT           the started application's first output, sent right behind the
                            end-of-file answer of a download's last file
  --noise-ready             answer the ready request with noise
  --noise-verdicts          send a few noise bytes after every verdict
  --baud RATE               pace answers like a line at RATE bits per second
  --restart-ms N            the application answers the jump command and restarts into
                            its bootloader: the rest of that write and whatever arrives
                            in the next N milliseconds is lost; then the bootloader
                            announces itself
  --log FILE                append every byte received to FILE
  --exit-after-eof          end after the last file of a download
  --seed N                  seed for noise bytes
  --quiet                   no diagnostics on standard error
  -h, --help                show this help and exit

Exit status: 0 stopped by SIGTERM, SIGINT or SIGHUP, or ended after the download
(--exit-after-eof); 1 the pseudo-terminal or a file failed; 2 usage error; 3 a vanish
fault took the device away.
)";
}

} // namespace korvel::sim
