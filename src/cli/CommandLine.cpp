#include "CommandLine.h"

#include "DevicePath.h"
#include "FileIdentity.h"
#include "LineSettings.h"
#include "PortNaming.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <filesystem>
#include <set>
#include <system_error>

namespace korvel::cli {

namespace {

// Arguments cross Qt as Latin-1: each byte is one character and comes back
// unchanged, so a file name that is no valid text in the locale still reaches
// the file system byte for byte. Option names are ASCII either way.
QString fromBytes(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string toBytes(const QString& text) {
    return text.toLatin1().toStdString();
}

std::string speedList() {
    std::string list;
    for (int speed : lineSpeeds)
        list += (list.empty() ? "" : ", ") + std::to_string(speed);
    for (int speed : fasterLineSpeeds)
        list += ", " + std::to_string(speed);
    return list;
}

std::optional<int> fasterSpeedOf(const std::string& text) {
    for (const int speed : fasterLineSpeeds)
        if (text == std::to_string(speed)) return speed;
    return std::nullopt;
}

std::optional<int> speedPositionOf(const std::string& text) {
    for (std::size_t i = 0; i < lineSpeeds.size(); ++i)
        if (text == std::to_string(lineSpeeds[i])) return static_cast<int>(i);
    return std::nullopt;
}

constexpr int maxResetMs = 10000;
constexpr int maxWaitLimitSeconds = 3600;
const auto defaultResetMs =
    std::chrono::duration_cast<std::chrono::milliseconds>(ResetPulse{}.length).count();

// Digits only, within [low, high].
std::optional<int> boundedNumber(const std::string& text, int low, int high) {
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int number = std::stoi(text);
    if (number < low || number > high) return std::nullopt;
    return number;
}

std::string chipList() {
    std::string list;
    for (const ChipMemories& chip : knownChips())
        list += (list.empty() ? "" : ", ") + std::string(chip.name);
    return list;
}

std::optional<LineErrorPolicy> policyOf(const std::string& text) {
    if (text == "ask") return LineErrorPolicy::Ask;
    if (text == "continue") return LineErrorPolicy::Continue;
    if (text == "stop") return LineErrorPolicy::Stop;
    return std::nullopt;
}

std::string dashed(const QString& name) {
    return (name.size() == 1 ? "-" : "--") + toBytes(name);
}

// Every option once: the parser reads them from here and --help lists them in
// this order with these descriptions.
struct OptionList {
    QCommandLineOption port{
        "port",
        QString("serial device: ") + portNameExamples +
            ". Give it once for every board: all of them get the same files at once, "
            "each with its own handshake and verdicts.",
        "DEVICE"};
    QCommandLineOption baud{
        "baud",
        QString::fromStdString("line speed, one of " + speedList() +
                               " (default 19200); the bootloader must be built for it (our "
                               "images carry their rate in their names)"),
        "RATE"};
    QCommandLineOption mergeRecords{
        "merge-records",
        "send the data as records of up to 128 bytes that never cross a 128-byte address "
        "boundary, for bootloaders that take them (ours does): fewer lines, fewer verdicts. "
        "Files are checked as written; progress, the trace and the line numbers of questions "
        "count the lines sent"};
    QCommandLineOption flash{"flash", "send this application file (Intel HEX)", "FILE"};
    QCommandLineOption eeprom{"eeprom", "send this EEPROM file; with --flash it goes first",
                              "FILE"};
    QCommandLineOption package{"package",
                               "send the files named by this control package (.hct); the "
                               "bootloader must report the package's version",
                               "FILE"};
    QCommandLineOption wait{"wait",
                            "wait for the bootloader to announce itself (reset the target); "
                            "without it the running application is told to start its bootloader"};
    QCommandLineOption reset{"reset",
                             "reset the target by DTR, RTS or both (LINES: dtr, rts, both) "
                             "before waiting for the bootloader; implies --wait. The line(s) are "
                             "released, then asserted (the adapter's pin low) for --reset-ms, "
                             "then released. A port without DTR/RTS lines (a pseudo-terminal) "
                             "ends with status 1 before anything is sent",
                             "LINES"};
    QCommandLineOption resetMs{
        "reset-ms",
        QString::fromStdString("how long --reset holds the line(s) low, 1 to " +
                               std::to_string(maxResetMs) + " ms (default " +
                               std::to_string(defaultResetMs) + ")"),
        "N"};
    QCommandLineOption waitLimit{
        "wait-limit",
        QString::fromStdString(
            "how long wait mode waits for the bootloader to announce itself, 1 to " +
            std::to_string(maxWaitLimitSeconds) +
            " seconds; then \"No response from target bootloader.\" and status 4. After "
            "--reset the default is " +
            std::to_string(defaultWaitAfterReset.count()) +
            "; with --wait alone there is no limit unless this is given"),
        "SECONDS"};
    QCommandLineOption onLineError{
        "on-line-error",
        "how to answer a line's error: ask (the default with one port when standard input is a "
        "terminal; not with several ports), continue, or stop (the default otherwise)",
        "POLICY"};
    QCommandLineOption json{"json",
                            "report as JSON Lines on standard output, one object per event "
                            "(status, version, progress, message, a result per board, then a "
                            "summary: boards, succeeded, failed, cancelled, seconds, json and "
                            "with --trace trace and dropped); the texts stay on standard error. "
                            "Strings carry bytes: each byte from 0x80 up is written as \\u00XX, its "
                            "Latin-1 value. With --list-ports, one object per port"};
    QCommandLineOption trace{"trace",
                             QString("append every byte sent and received to FILE, one line per "
                                     "chunk: time, port, TX or RX, the bytes in hex and as text. "
                                     "FILE is a regular file other than those the download "
                                     "reads, ") +
                                 specialTraceNames,
                             "FILE"};
    QCommandLineOption quiet{"quiet", "print only messages, not the status texts and progress"};
    QCommandLineOption noHexCheck{
        "no-hex-check",
        "send Intel HEX files without checking them whole first (to test a bootloader's own "
        "checks)"};
    QCommandLineOption check{"check",
                             "check the FILEs (and those of --flash and --eeprom) as Intel HEX and "
                             "exit, without a port: one line per problem on standard error, "
                             "status 0 when all are sound, else 6"};
    QCommandLineOption mcu{
        "mcu",
        QString::fromStdString(
            "with --check: the chip the files are for (" + chipList() +
            "); then a record that writes into the bootloader's section or beyond the flash, "
            "and in an --eeprom file beyond the EEPROM or onto its last byte (the "
            "bootloader's own), is a problem"),
        "CHIP"};
    QCommandLineOption listPorts{"list-ports", "list the serial ports of this machine"};
    QCommandLineOption help{QStringList{"h", "help"}, "show this help and exit"};
    QCommandLineOption version{"version", "show the program's version and exit"};

    std::vector<const QCommandLineOption*> all() const {
        return {&port,       &baud,    &mergeRecords, &flash,       &eeprom, &package, &wait,
                &reset,      &resetMs, &waitLimit,    &onLineError, &json,   &trace,   &quiet,
                &noHexCheck, &check,   &mcu,          &listPorts,   &help,   &version};
    }

    void addTo(QCommandLineParser& parser) const {
        for (const auto* option : all())
            parser.addOption(*option);
    }

    // A word of the command line that names one of these options: "--json", "-h".
    bool isOptionName(const QString& word) const {
        for (const auto* option : all())
            for (const QString& name : option->names())
                if (word == QString::fromStdString(dashed(name))) return true;
        return false;
    }

    bool isSwitch(const QString& name) const {
        for (const auto* option : all())
            if (option->names().contains(name)) return option->valueName().isEmpty();
        return false;
    }

    // Options whose one value a second mention would silently replace.
    bool takesOneValue(const QString& name) const {
        return !isSwitch(name) && !port.names().contains(name);
    }
};

// The parser says only that something was wrong; name it as the user wrote it.
std::string syntaxProblem(const QCommandLineParser& parser, const OptionList& list,
                          const std::vector<std::string>& args) {
    if (!parser.unknownOptionNames().isEmpty())
        return "unknown option " + dashed(parser.unknownOptionNames().front());
    for (const auto& arg : args) {
        if (arg == "--") break;
        const auto equals = arg.find('=');
        if (arg.starts_with("--") && equals != std::string::npos &&
            list.isSwitch(fromBytes(arg.substr(2, equals - 2))))
            return arg.substr(0, equals) + " takes no value";
    }
    // What remains: an option that wants a value ended the line.
    if (!args.empty() && args.back().starts_with("-")) return args.back() + " needs a value";
    return toBytes(parser.errorText());
}

// A value the parser took that cannot be what the user meant: the name of an
// option (`--flash --json` would send a file named "--json" and lose the
// report), or an empty file or device.
std::optional<std::string> misgivenValue(const QCommandLineParser& parser, const OptionList& list) {
    for (const auto* option : list.all()) {
        if (option->valueName().isEmpty()) continue;
        const std::string name = dashed(option->names().front());
        const std::string noun = toBytes(option->valueName().toLower());
        const bool isPath = noun == "file" || noun == "device";
        for (const QString& value : parser.values(*option)) {
            if (list.isOptionName(value))
                return name + " takes a " + noun + ", not the option " + toBytes(value) +
                       (isPath ? " (a " + noun + " of that name is ./" + toBytes(value) + ")" : "");
            if (value.isEmpty() && isPath) return name + " needs a " + noun;
        }
    }
    return std::nullopt;
}

std::optional<std::string> repeatedOption(const QCommandLineParser& parser,
                                          const OptionList& list) {
    std::set<QString> seen;
    for (const QString& name : parser.optionNames())
        if (!seen.insert(name).second && list.takesOneValue(name))
            return dashed(name) + " is given twice";
    return std::nullopt;
}

// What a port name opens, for telling two names of one device apart: a link
// and its target, a bare name and its /dev path. Bytes, as the system has
// them: two names that are no text must not look alike.
std::string deviceIdentity(const std::string& port) {
    const std::filesystem::path path = devicePath(port);
    std::error_code error;
    const auto canonical = std::filesystem::canonical(path, error);
    return (error ? path.lexically_normal() : canonical).string();
}

std::optional<std::string> sameDeviceTwice(const std::vector<std::string>& ports) {
    std::vector<std::string> identities;
    for (const auto& port : ports) {
        const auto identity = deviceIdentity(port);
        for (std::size_t i = 0; i < identities.size(); ++i) {
            if (identities[i] != identity) continue;
            return port == ports[i] ? "--port " + port + " is given twice"
                                    : "--port " + port + " is the same device as " + ports[i];
        }
        identities.push_back(identity);
    }
    return std::nullopt;
}

class OptionReader {
public:
    OptionReader(const QCommandLineParser& parser, const OptionList& list)
        : parser_(parser), list_(list) {}

    std::variant<Options, UsageError> read() {
        if (auto problem = readValues()) return UsageError{*problem};
        if (parser_.isSet(list_.help))
            options_.action = Options::Action::Help;
        else if (parser_.isSet(list_.version))
            options_.action = Options::Action::Version;
        else if (parser_.isSet(list_.listPorts))
            options_.action = Options::Action::ListPorts;
        else if (parser_.isSet(list_.check))
            return filesToCheck();
        if (options_.action != Options::Action::Download) return options_;
        if (auto problem = downloadProblem()) return UsageError{*problem};
        if (options_.ports.size() > 1 && !options_.onLineError)
            options_.onLineError = LineErrorPolicy::Stop;
        return options_;
    }

private:
    std::optional<std::string> value(const QCommandLineOption& option) const {
        if (!parser_.isSet(option)) return std::nullopt;
        return toBytes(parser_.value(option));
    }

    std::optional<std::string> readValues() {
        for (const QString& port : parser_.values(list_.port))
            options_.ports.push_back(toBytes(port));
        if (const auto baud = value(list_.baud)) {
            const auto position = speedPositionOf(*baud);
            options_.fasterSpeed = fasterSpeedOf(*baud);
            if (!position && !options_.fasterSpeed)
                return "--baud takes one of " + speedList() + ", not " + *baud;
            if (position) options_.speedPosition = *position;
        }
        options_.flashFile = value(list_.flash);
        options_.eepromFile = value(list_.eeprom);
        options_.packageFile = value(list_.package);
        if (parser_.isSet(list_.wait)) options_.mode = StartMode::Wait;
        if (auto problem = readReset()) return problem;
        if (auto problem = readWaitLimit()) return problem;
        if (const auto policy = value(list_.onLineError)) {
            options_.onLineError = policyOf(*policy);
            if (!options_.onLineError)
                return "--on-line-error takes ask, continue or stop, not " + *policy;
        }
        options_.quiet = parser_.isSet(list_.quiet);
        options_.checkHexFiles = !parser_.isSet(list_.noHexCheck);
        options_.mergeRecords = parser_.isSet(list_.mergeRecords);
        options_.json = parser_.isSet(list_.json);
        options_.traceFile = value(list_.trace);
        return std::nullopt;
    }

    std::optional<std::string> readReset() {
        if (const auto lines = value(list_.reset)) {
            const auto named = resetLinesNamed(*lines);
            if (!named || *named == ResetLines::None)
                return "--reset takes dtr, rts or both, not " + *lines;
            options_.reset.lines = *named;
            options_.mode = StartMode::Wait;
        }
        if (const auto ms = value(list_.resetMs)) {
            if (options_.reset.lines == ResetLines::None) return "--reset-ms needs --reset";
            const auto length = boundedNumber(*ms, 1, maxResetMs);
            if (!length)
                return "--reset-ms takes a number of milliseconds from 1 to " +
                       std::to_string(maxResetMs) + ", not " + *ms;
            options_.reset.length = std::chrono::milliseconds(*length);
        }
        return std::nullopt;
    }

    // After --reset, whose pulse korvel-load makes itself, the bootloader's
    // answer is due at once; waiting for the user's own reset has no such end.
    std::optional<std::string> readWaitLimit() {
        if (const auto limit = value(list_.waitLimit)) {
            if (options_.mode != StartMode::Wait) return "--wait-limit needs --wait or --reset";
            const auto seconds = boundedNumber(*limit, 1, maxWaitLimitSeconds);
            if (!seconds)
                return "--wait-limit takes a number of seconds from 1 to " +
                       std::to_string(maxWaitLimitSeconds) + ", not " + *limit;
            options_.waitLimit = std::chrono::seconds(*seconds);
        } else if (options_.reset.lines != ResetLines::None) {
            options_.waitLimit = defaultWaitAfterReset;
        }
        return std::nullopt;
    }

    std::variant<Options, UsageError> filesToCheck() {
        using Memory = HexDestination::Memory;
        options_.action = Options::Action::CheckFiles;
        for (const QString& file : parser_.positionalArguments())
            options_.filesToCheck.push_back({toBytes(file), Memory::Flash});
        if (options_.flashFile)
            options_.filesToCheck.push_back({*options_.flashFile, Memory::Flash});
        if (options_.eepromFile)
            options_.filesToCheck.push_back({*options_.eepromFile, Memory::Eeprom});
        if (options_.filesToCheck.empty()) return UsageError{"--check needs at least one FILE"};
        if (const auto name = value(list_.mcu)) {
            options_.chip = chipNamed(*name);
            if (!options_.chip)
                return UsageError{"--mcu takes one of " + chipList() + ", not " + *name};
        }
        return options_;
    }

    std::optional<std::string> downloadProblem() const {
        if (parser_.isSet(list_.mcu)) return "--mcu needs --check";
        if (options_.ports.empty()) return "--port DEVICE is required";
        if (options_.packageFile && (options_.flashFile || options_.eepromFile))
            return "--package cannot be combined with --flash or --eeprom";
        if (auto twice = sameDeviceTwice(options_.ports)) return twice;
        if (options_.ports.size() > 1 && options_.onLineError == LineErrorPolicy::Ask)
            return "--on-line-error ask cannot answer for several ports";
        return std::nullopt;
    }

    const QCommandLineParser& parser_;
    const OptionList& list_;
    Options options_;
};

} // namespace

std::variant<Options, UsageError> parseCommandLine(const std::vector<std::string>& args) {
    const OptionList list;
    QCommandLineParser parser;
    list.addTo(parser);
    QStringList arguments{QStringLiteral("korvel-load")};
    for (const auto& arg : args)
        arguments << fromBytes(arg);
    if (!parser.parse(arguments)) return UsageError{syntaxProblem(parser, list, args)};
    if (!parser.positionalArguments().isEmpty() && !parser.isSet(list.check))
        return UsageError{"unexpected argument " + toBytes(parser.positionalArguments().front())};
    if (auto twice = repeatedOption(parser, list)) return UsageError{*twice};
    if (auto misgiven = misgivenValue(parser, list)) return UsageError{*misgiven};
    return OptionReader(parser, list).read();
}

std::string usageErrorText(const std::string& problem) {
    return "korvel-load: " + problem + "\nTry 'korvel-load --help' for more information.\n";
}

std::string helpText() {
    const OptionList list;
    QCommandLineParser parser;
    list.addTo(parser);
    // Qt's own usage line knows one form and the path the program was started
    // by; the synopsis here takes its place, and the option list follows.
    const QString generated = parser.helpText();
    const auto optionsAt = generated.indexOf(QStringLiteral("Options:"));
    // "Usage:" and "or:" lines, one for each form, as manual page makers read them.
    return "Usage: korvel-load --port DEVICE... [OPTION]... [--flash FILE] [--eeprom FILE]\n"
           "  or:  korvel-load --port DEVICE... [OPTION]... --package FILE.hct\n"
           "  or:  korvel-load --check [--mcu CHIP] [FILE]... [--flash FILE] [--eeprom FILE]\n"
           "  or:  korvel-load --list-ports [--json] | --help | --version\n"
           "\n"
           "Loads firmware into a target through its bootloader over a serial line.\n"
           "With none of --flash, --eeprom and --package only the bootloader's version is read.\n"
           "A file whose every non-empty line starts with ':' is checked whole as Intel HEX\n"
           "before the port is opened; its first problem ends the download with status 6 and\n"
           "nothing is sent. Any other file is sent as it stands. A UTF-8 byte order mark,\n"
           "blanks and tabs around a record or on a line of their own, and a Ctrl-Z after\n"
           "the last record are no part of any record: they are not sent. Nothing after a\n"
           "file's first end-of-file record is sent. A flash file must hold data records.\n"
           "An EEPROM file with --flash must hold an end-of-file record, and the flash file\n"
           "goes out only once the bootloader has answered it.\n"
           "Fastest with our bootloader: --baud 1000000 --merge-records, with the image\n"
           "built for 1000000 baud.\n"
           "A file or device named like an option (--json) is given as ./--json.\n"
           "\n" +
           generated.mid(optionsAt).toStdString() +
           "\n"
           "Exit status: 0 every board downloaded (or its version read); 1 any other\n"
           "failure; 2 usage error, or more boards than the limit on open files lets run\n"
           "(ulimit -Hn; eight files a board); 3 a port could not be opened (missing, busy,\n"
           "forbidden); 4 the target did not take part (no or the wrong bootloader, package\n"
           "does not fit, EEPROM unsupported, no announcement within --wait-limit); 5 the\n"
           "transfer failed (a line refused and stopped, target lost or restarted, a file's\n"
           "outcome an error, no end marker); 6 a data file or control package could not\n"
           "be read, or an Intel HEX file is not sound; 130 cancelled with Ctrl-C (press it\n"
           "twice to leave at once); 128+N ended by signal N (143 SIGTERM, 129 SIGHUP: the\n"
           "download stops and the port is closed). A run that a signal ended exits with\n"
           "the signal's status, whatever the boards did.\n"
           "Otherwise, with several ports, the status of the first board, in --port order,\n"
           "that did not succeed.\n";
}

} // namespace korvel::cli
