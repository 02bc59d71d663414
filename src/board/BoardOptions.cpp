#include "BoardOptions.h"

namespace korvel::board {

namespace {

// clang-format off
constexpr option longOptions[] = {
    {"link", required_argument, nullptr, 0},
    {"bootloader", required_argument, nullptr, 0},
    {"flash", required_argument, nullptr, 0},
    {"eeprom", required_argument, nullptr, 0},
    {"flash-out", required_argument, nullptr, 0},
    {"eeprom-out", required_argument, nullptr, 0},
    {"speed", required_argument, nullptr, 0},
    {"reset-on-open", no_argument, nullptr, 0},
    {"quiet", no_argument, nullptr, 0},
    {"help", no_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};
// clang-format on

std::string applyFlag(BoardOptions& options, const std::string& name) {
    if (name == "--reset-on-open")
        options.resetOnOpen = true;
    else if (name == "--quiet")
        options.quiet = true;
    else
        return "unknown option " + name;
    return {};
}

std::string applyValue(BoardOptions& options, const std::string& name, std::string_view value) {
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
        return "unknown option " + name;
    return {};
}

std::string applyOption(BoardOptions& options, const std::string& name,
                        std::optional<std::string_view> value) {
    return value ? applyValue(options, name, *value) : applyFlag(options, name);
}

} // namespace

ParsedBoardOptions parseBoardOptions(std::span<const std::string_view> args) {
    return sim::parseCommandLine<BoardOptions>("korvel-board", args, longOptions, applyOption);
}

std::string_view boardUsage() {
    return R"(Usage: korvel-board [OPTION]...
An emulated board: an ATmega328P at 16 MHz running bootloader firmware, its UART
on a pseudo-terminal. Prints the device path as its first line.

Options:
  --link PATH               symbolic link PATH to the device, removed at exit
  --bootloader FILE.hex     the bootloader firmware (default: the installed standard
                            build at 19200 baud); it starts where its image starts,
                            which must be a boot section start (0x7000, 0x7800, 0x7C00
                            or 0x7E00)
  --flash FILE.hex          an application already in flash
  --eeprom FILE.hex         EEPROM contents (Intel HEX)
  --flash-out FILE          write the whole flash (32 KiB, raw binary) here
  --eeprom-out FILE         write the whole EEPROM (1 KiB, raw binary) here; both are
                            written whenever flash or EEPROM changed and then stayed
                            unchanged for 100 ms of emulated time, and at exit
  --reset-on-open           reset the chip when the host opens the device, as the
                            auto-reset circuit of USB-serial boards does
  --speed real|max          keep emulated time in step with the clock (default real)
                            or run as fast as possible
  --quiet                   no diagnostics on standard error
  -h, --help                show this help and exit

The host's characters reach the chip at the rate its UART is set to; a character
that would have found two unread ones waiting is lost, as on the chip, and
reported. Every reset (start, --reset-on-open, SIGUSR1) holds the chip for the
65 ms start-up time of the usual fuses. SIGUSR1 presses the reset button.

Exit status: 0 stopped by SIGTERM, SIGINT or SIGHUP; 1 the firmware, the
pseudo-terminal or a file failed; 2 usage error; 3 stopped, but characters from
the host were lost.
)";
}

} // namespace korvel::board
