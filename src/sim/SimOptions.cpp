#include "SimOptions.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <map>

namespace korvel::sim {

namespace {

constexpr std::uint64_t largestMemory = std::uint64_t{1} << 32;
constexpr std::uint64_t fastestBaud = 4'000'000;

std::optional<std::uint64_t> wholeNumber(std::string_view text, std::uint64_t low,
                                         std::uint64_t high) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

constexpr std::string_view valueOptions[] = {
    "--kind",  "--version", "--start", "--flash-size", "--eeprom-size", "--baud",
    "--fault", "--seed",    "--link",  "--log",        "--flash-out",   "--eeprom-out",
};

bool takesValue(std::string_view name) {
    return std::find(std::begin(valueOptions), std::end(valueOptions), name) !=
           std::end(valueOptions);
}

const std::map<std::string_view, FaultKind> faultNames = {
    {"checksum", FaultKind::Checksum}, {"write", FaultKind::Write},
    {"silent", FaultKind::Silent},     {"vanish", FaultKind::Vanish},
    {"garbage", FaultKind::Garbage},   {"burst", FaultKind::Burst},
};

// Applies one option that takes a value; returns the problem, empty when sound.
std::string applyValue(SimOptions& options, std::string_view name, std::string_view value) {
    SimConfig& config = options.config;
    if (name == "--kind") {
        if (value == "standard")
            config.kind = TargetKind::Standard;
        else if (value == "package")
            config.kind = TargetKind::Package;
        else
            return "--kind takes standard or package";
    } else if (name == "--version") {
        config.version = std::string(value);
    } else if (name == "--start") {
        if (value == "app")
            config.start = StartState::Application;
        else if (value == "reset")
            config.start = StartState::Reset;
        else
            return "--start takes app or reset";
    } else if (name == "--flash-size" || name == "--eeprom-size") {
        const auto size = wholeNumber(value, 1, largestMemory);
        if (!size) return std::string(name) + " takes a number of bytes from 1 to 4294967296";
        (name == "--flash-size" ? config.flashSize : config.eepromSize) = *size;
    } else if (name == "--baud") {
        const auto baud = wholeNumber(value, 1, fastestBaud);
        if (!baud) return "--baud takes a rate from 1 to 4000000";
        config.baud = static_cast<unsigned>(*baud);
    } else if (name == "--fault") {
        const auto colon = value.find(':');
        const auto kind = faultNames.find(value.substr(0, colon));
        const auto number = colon == std::string_view::npos
                                ? std::nullopt
                                : wholeNumber(value.substr(colon + 1), 1, UINT64_MAX);
        if (kind == faultNames.end() || !number)
            return "--fault takes KIND:N, KIND one of checksum, write, silent, vanish, garbage, "
                   "burst and N a record number from 1";
        if (!config.faults.emplace(*number, kind->second).second)
            return "--fault: record " + std::to_string(*number) + " already has a fault";
    } else if (name == "--seed") {
        const auto seed = wholeNumber(value, 0, UINT32_MAX);
        if (!seed) return "--seed takes a number from 0 to 4294967295";
        options.seed = static_cast<std::uint32_t>(*seed);
    } else if (name == "--link") {
        options.link = std::filesystem::path(value);
    } else if (name == "--log") {
        options.log = std::filesystem::path(value);
    } else if (name == "--flash-out") {
        options.flashOut = std::filesystem::path(value);
    } else if (name == "--eeprom-out") {
        options.eepromOut = std::filesystem::path(value);
    } else {
        return "unknown option " + std::string(name);
    }
    return {};
}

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

} // namespace

ParsedOptions parseSimOptions(std::span<const std::string_view> args) {
    ParsedOptions result;
    SimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        if (name == "--help" || name == "-h") {
            result.help = true;
            return result;
        }
        if (applyFlag(options, name)) continue;
        if (!name.starts_with("--")) {
            result.error = "unexpected argument " + std::string(name);
            return result;
        }
        std::string_view value;
        const bool withEquals = name.find('=') != name.npos;
        if (withEquals) {
            value = name.substr(name.find('=') + 1);
            name = name.substr(0, name.find('='));
        }
        if (!takesValue(name)) {
            result.error = "unknown option " + std::string(name);
            return result;
        }
        if (!withEquals) {
            if (i + 1 == args.size()) {
                result.error = std::string(name) + " needs a value";
                return result;
            }
            value = args[++i];
        }
        // An empty version is a valid test of a reply without a number.
        auto problem = value.empty() && name != "--version" ? std::string(name) + " needs a value"
                                                            : applyValue(options, name, value);
        if (!problem.empty()) {
            result.error = std::move(problem);
            return result;
        }
    }
    result.options = std::move(options);
    return result;
}

std::string_view simUsage() {
    return R"(usage: korvel-sim [options]
A simulated target on a pseudo-terminal. Prints the device path as its first line.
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
                            burst: a megabyte of noise at once)
  --noise-ready             answer the ready request with noise
  --noise-verdicts          send a few noise bytes after every verdict
  --baud RATE               pace answers like a line at RATE bits per second
  --log FILE                append every byte received to FILE
  --exit-after-eof          end after the last file of a download
  --seed N                  seed for noise bytes
  --quiet                   no diagnostics on standard error
)";
}

} // namespace korvel::sim
