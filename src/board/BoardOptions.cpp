/*
 * Turns the board's command line into BoardOptions. The long-option table and applyOption go to
 * the shared command-line parser, and applyOption gets each option's name, dashes included as the
 * comparisons show, with its value when it has one. Valued options go through applyValue, which
 * handles speed, chip and paths and passes the rest to applyNumber; the others go to applyFlag.
 * Each returns an empty string once the option is applied and a message otherwise.
 */
#include "BoardOptions.h"

#include <charconv>
#include <cmath>

namespace korvel::board {

namespace {

// clang-format off
constexpr option longOptions[] = {
    {"mcu", required_argument, nullptr, 0},
    {"link", required_argument, nullptr, 0},
    {"bootloader", required_argument, nullptr, 0},
    {"flash", required_argument, nullptr, 0},
    {"eeprom", required_argument, nullptr, 0},
    {"flash-out", required_argument, nullptr, 0},
    {"eeprom-out", required_argument, nullptr, 0},
    {"speed", required_argument, nullptr, 0},
    {"reset-on-open", no_argument, nullptr, 0},
    {"usb-frames", no_argument, nullptr, 0},
    {"power-cut-ms", required_argument, nullptr, 0},
    {"power-cuts-in-writes", no_argument, nullptr, 0},
    {"seed", required_argument, nullptr, 0},
    {"gdb", required_argument, nullptr, 0},
    {"quiet", no_argument, nullptr, 0},
    {"help", no_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};
// clang-format on

// A year of emulated time; a cut later than that is a typing error.
constexpr double latestCutMs = 365.0 * 24 * 3600 * 1000;

// Succeeds only when from_chars reads the whole text: an empty text, trailing characters as in
// "12x", leading spaces or a plus sign, and a value out of the type's range (such as "70000" for a
// port) all give nullopt. For unsigned types a minus sign is refused too, so "--seed -1" fails.
template <class Number> std::optional<Number> parsed(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Reached only for options given without a value; one of the four flags sets its field, and any
// other name comes back as unknown.
std::string applyFlag(BoardOptions& options, const std::string& name) {
    if (name == "--reset-on-open")
        options.resetOnOpen = true;
    else if (name == "--usb-frames")
        options.usbFrames = true;
    else if (name == "--power-cuts-in-writes")
        options.powerCutsInWrites = true;
    else if (name == "--quiet")
        options.quiet = true;
    else
        return "unknown option " + name;
    return {};
}

// Last stop for valued options that applyValue's speed, chip and path cases did not take, so it
// also gives the unknown-option message.
std::string applyNumber(BoardOptions& options, const std::string& name, std::string_view value) {
    if (name == "--power-cut-ms") {
        const auto ms = parsed<double>(value);
        // from_chars accepts "inf" and "nan", so isfinite is needed besides the range check; the
        // upper bound, 31536000000, is latestCutMs, a year in milliseconds.
        if (!ms || !std::isfinite(*ms) || *ms < 0 || *ms > latestCutMs)
            return "--power-cut-ms takes a number of milliseconds from 0 to 31536000000, "
                   "such as 1500 or 1234.567";
        // Milliseconds are rounded to whole microseconds, then multiplied by cycles per
        // microsecond: at a clockFrequency of 16000000, 1234.567 ms gives 1234567 µs and 19753072
        // cycles, while 0.0004 ms rounds to 0. Each use appends, so repeated cuts are all kept.
        options.powerCutsAt.push_back(static_cast<Cycles>(std::llround(*ms * 1000)) *
                                      (clockFrequency / 1'000'000));
    } else if (name == "--seed") {
        const auto seed = parsed<std::uint64_t>(value);
        // Every 64-bit value, 0 included, is a valid seed.
        if (!seed) return "--seed takes a number from 0 to 18446744073709551615";
        options.seed = *seed;
    } else if (name == "--gdb") {
        const auto port = parsed<std::uint16_t>(value);
        // A number above 65535 fails to parse as std::uint16_t; port 0 is refused on top of that.
        if (!port || *port == 0) return "--gdb takes a TCP port from 1 to 65535";
        options.gdbPort = *port;
    } else {
        return "unknown option " + name;
    }
    return {};
}

std::string applyValue(BoardOptions& options, const std::string& name, std::string_view value) {
    // Checked before the name, so an empty path or number gets this message rather than the
    // option's own.
    if (value.empty()) return name + " needs a value";
    if (name == "--speed") {
        if (value == "real")
            options.speed = Speed::Real;
        else if (value == "max")
            options.speed = Speed::Max;
        else
            return "--speed takes real or max";
        return {};
    }
    if (name == "--mcu") {
        // A later --mcu overwrites an earlier one; findChipModel's null result for an unknown name
        // is what selects the message.
        options.chip = findChipModel(value);
        if (!options.chip)
            return "--mcu takes one of " + chipModelNames() + " (also as m328p or ATmega328P)";
        return {};
    }
    // Paths are stored as given, neither resolved nor checked here; names not matched below fall
    // through to applyNumber.
    const std::filesystem::path path(value);
    if (name == "--link")
        options.link = path;
    else if (name == "--bootloader")
        options.bootloader = path;
    else if (name == "--flash")
        options.flash = path;
    else if (name == "--eeprom")
        options.eeprom = path;
    else if (name == "--flash-out")
        options.flashOut = path;
    else if (name == "--eeprom-out")
        options.eepromOut = path;
    else
        return applyNumber(options, name, value);
    return {};
}

std::string applyOption(BoardOptions& options, const std::string& name,
                        std::optional<std::string_view> value) {
    // Whether a value was given, not what it holds, picks the route, so an empty value still
    // reaches applyValue and is refused there.
    return value ? applyValue(options, name, *value) : applyFlag(options, name);
}

} // namespace

ParsedBoardOptions parseBoardOptions(std::span<const std::string_view> args) {
    // A new option takes both an entry in longOptions and a case in one of the apply functions
    // above; an entry alone ends in the unknown-option message.
    return targetio::parseCommandLine<BoardOptions>("korvel-board", args, longOptions, applyOption);
}

// The help is built from raw strings, so their line breaks and spaces are its layout, with
// chipModelNames() spliced into the --mcu line; the column alignment is kept by hand.
std::string boardUsage() {
    return R"(Usage: korvel-board [OPTION]...
An emulated board: an AVR chip at 16 MHz running bootloader firmware, its UART0
on a pseudo-terminal. Prints the device path as its first line.

Options:
  --mcu NAME                the chip: )" +
           chipModelNames() + R"(
                            (default atmega328p; also avrdude's m328p or the
                            datasheet's ATmega328P, in any case)
  --link PATH               symbolic link PATH to the device, removed at exit
  --bootloader FILE.hex     the bootloader firmware (default: the installed standard
                            build at 19200 baud for the chip); it starts where its
                            image starts, which must be one of the chip's boot
                            section starts (on the ATmega328P 0x7000, 0x7800,
                            0x7C00 or 0x7E00)
  --flash FILE.hex          an application already in flash
  --eeprom FILE.hex         EEPROM contents (Intel HEX)
  --flash-out FILE          write the whole flash (raw binary) here
  --eeprom-out FILE         write the whole EEPROM (raw binary) here; both are
                            written whenever flash or EEPROM changed and then stayed
                            unchanged for 100 ms of emulated time, and at exit;
                            each must be a regular file (or none yet), and none
                            of the files read
  --reset-on-open           reset the chip when the host opens the device, as the
                            auto-reset circuit of USB-serial boards does
  --usb-frames              characters cross between host and line only at 1 ms
                            frames of the chip's clock, both ways, as through a
                            USB-serial adapter
  --speed real|max          keep emulated time in step with the clock (default real)
                            or run as fast as possible
  --power-cut-ms MS         cut the power when the chip's clock reaches MS
                            milliseconds (such as 1234.567; the clock starts at 0
                            and stands still while the chip is held in reset);
                            may be given several times
  --power-cuts-in-writes    SIGUSR2 cuts the power inside the next flash page erase
                            or write or EEPROM write, or the one after it (even
                            odds), at a random instant of it
  --seed N                  what the board leaves to chance (RAM at power-up, how
                            far a cut write got), the same on every run (default:
                            a new choice each run, told at the first power cut)
  --gdb PORT                simavr's gdb stub on 127.0.0.1:PORT, for avr-gdb
  --quiet                   no diagnostics on standard error
  -h, --help                show this help and exit

The host's characters go on the line at the rate the host set for the device,
and the chip's UART samples them at the rate its program set (UBRR0, U2X0); the
chip's characters reach the host as it samples them at its own: at other rates
wrong bits and framing errors, as on a real line. A character that starts while
the chip holds three unread ones (two in its buffer, one in its shift register)
is lost, as on the chip, and reported. Every reset (start, --reset-on-open, SIGUSR1, a power cut) holds the
chip for the 65 ms start-up time of the usual fuses; characters that arrive while
the chip is held are lost. SIGUSR1 presses the reset button. SIGUSR2 cuts the
power at a random instant within the next millisecond of emulated time: RAM and
what the UART held are lost, a flash page erase or write or an EEPROM write under
way is left partly done, and the power comes back 100 ms later; each cut is told
on standard error.

Exit status: 0 stopped by SIGTERM, SIGINT or SIGHUP; 1 the firmware, the
pseudo-terminal or a file failed; 2 usage error; 3 stopped, but characters from
the host were lost.
)";
}

} // namespace korvel::board
