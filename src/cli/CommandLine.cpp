#include "CommandLine.h"

#include "LineSettings.h"

#include <algorithm>
#include <map>
#include <set>

namespace korvel::cli {

namespace {

enum class Key {
    Port,
    Baud,
    Flash,
    Eeprom,
    Package,
    Wait,
    OnLineError,
    Quiet,
    Json,
    Trace,
    ListPorts,
    Help,
    Version
};

struct Spec {
    Key key;
    bool takesValue;
};

const std::map<std::string, Spec>& knownOptions() {
    static const std::map<std::string, Spec> options = {
        {"--port", {Key::Port, true}},
        {"--baud", {Key::Baud, true}},
        {"--flash", {Key::Flash, true}},
        {"--eeprom", {Key::Eeprom, true}},
        {"--package", {Key::Package, true}},
        {"--wait", {Key::Wait, false}},
        {"--on-line-error", {Key::OnLineError, true}},
        {"--quiet", {Key::Quiet, false}},
        {"--json", {Key::Json, false}},
        {"--trace", {Key::Trace, true}},
        {"--list-ports", {Key::ListPorts, false}},
        {"--help", {Key::Help, false}},
        {"-h", {Key::Help, false}},
        {"--version", {Key::Version, false}},
    };
    return options;
}

std::optional<int> speedPositionOf(const std::string& text) {
    for (std::size_t i = 0; i < lineSpeeds.size(); ++i)
        if (text == std::to_string(lineSpeeds[i])) return static_cast<int>(i);
    return std::nullopt;
}

std::string speedList() {
    std::string list;
    for (int speed : lineSpeeds)
        list += (list.empty() ? "" : ", ") + std::to_string(speed);
    return list;
}

std::optional<LineErrorPolicy> policyOf(const std::string& text) {
    if (text == "ask") return LineErrorPolicy::Ask;
    if (text == "continue") return LineErrorPolicy::Continue;
    if (text == "stop") return LineErrorPolicy::Stop;
    return std::nullopt;
}

class Parser {
public:
    explicit Parser(const std::vector<std::string>& args) : args_(args) {}

    std::variant<Options, UsageError> run() {
        for (std::size_t i = 0; i < args_.size(); ++i) {
            std::string name = args_[i];
            std::optional<std::string> value;
            if (const auto equals = name.find('=');
                name.rfind("--", 0) == 0 && equals != name.npos) {
                value = name.substr(equals + 1);
                name.resize(equals);
            }
            const auto known = knownOptions().find(name);
            if (known == knownOptions().end())
                return UsageError{name.rfind("-", 0) == 0 ? "unknown option " + name
                                                          : "unexpected argument " + name};
            if (known->second.takesValue && !value) {
                if (i + 1 >= args_.size()) return UsageError{name + " needs a value"};
                value = args_[++i];
            }
            if (!known->second.takesValue && value) return UsageError{name + " takes no value"};
            if (auto problem = take(known->second.key, name, value.value_or("")))
                return UsageError{*problem};
        }
        return finish();
    }

private:
    std::optional<std::string> take(Key key, const std::string& name, const std::string& value) {
        if (!seen_.insert(name).second && key != Key::Quiet && key != Key::Wait &&
            key != Key::Port && key != Key::Json)
            return name + " is given twice";
        switch (key) {
        case Key::Port:
            if (value.empty()) return std::string("--port needs a device");
            options_.ports.push_back(value);
            break;
        case Key::Baud: {
            const auto position = speedPositionOf(value);
            if (!position) return "--baud takes one of " + speedList() + ", not " + value;
            options_.speedPosition = *position;
            break;
        }
        case Key::Flash:
            options_.flashFile = value;
            break;
        case Key::Eeprom:
            options_.eepromFile = value;
            break;
        case Key::Package:
            options_.packageFile = value;
            break;
        case Key::Wait:
            options_.mode = StartMode::Wait;
            break;
        case Key::OnLineError:
            options_.onLineError = policyOf(value);
            if (!options_.onLineError)
                return "--on-line-error takes ask, continue or stop, not " + value;
            break;
        case Key::Quiet:
            options_.quiet = true;
            break;
        case Key::Json:
            options_.json = true;
            break;
        case Key::Trace:
            if (value.empty()) return std::string("--trace needs a file");
            options_.traceFile = value;
            break;
        case Key::ListPorts:
            requestAction(Options::Action::ListPorts);
            break;
        case Key::Help:
            requestAction(Options::Action::Help);
            break;
        case Key::Version:
            requestAction(Options::Action::Version);
            break;
        }
        return std::nullopt;
    }

    // --help wins over everything, then --version, then --list-ports.
    static int rank(Options::Action action) {
        switch (action) {
        case Options::Action::Download:
            return 0;
        case Options::Action::ListPorts:
            return 1;
        case Options::Action::Version:
            return 2;
        case Options::Action::Help:
            return 3;
        }
        return 0;
    }

    void requestAction(Options::Action action) {
        if (rank(action) > rank(options_.action)) options_.action = action;
    }

    std::variant<Options, UsageError> finish() {
        if (options_.action != Options::Action::Download) return options_;
        if (options_.ports.empty()) return UsageError{"--port DEVICE is required"};
        if (options_.ports.size() > 1 && options_.onLineError == LineErrorPolicy::Ask)
            return UsageError{"--on-line-error ask needs a single --port"};
        if (options_.packageFile && (options_.flashFile || options_.eepromFile))
            return UsageError{"--package cannot be combined with --flash or --eeprom"};
        return options_;
    }

    const std::vector<std::string>& args_;
    Options options_;
    std::set<std::string> seen_;
};

} // namespace

std::variant<Options, UsageError> parseCommandLine(const std::vector<std::string>& args) {
    return Parser(args).run();
}

std::string helpText() {
    return "Usage:\n"
           "  korvel-load --port DEVICE [--baud RATE] [--flash FILE] [--eeprom FILE] [--wait]\n"
           "              [--on-line-error ask|continue|stop] [--quiet]\n"
           "  korvel-load --port DEVICE --package FILE.hct [--baud RATE] [--wait] [...]\n"
           "  korvel-load --list-ports | --help | --version\n"
           "\n"
           "Loads firmware into a target through its bootloader over a serial line.\n"
           "\n"
           "  --port DEVICE      serial device: a path such as /dev/ttyUSB0 or a name such as "
           "ttyUSB0\n"
           "  --baud RATE        line speed, one of " +
           speedList() +
           " (default 19200)\n"
           "  --flash FILE       send this application file (Intel HEX)\n"
           "  --eeprom FILE      send this EEPROM file; with --flash it goes first\n"
           "  --package FILE     send the files named by this control package (.hct);\n"
           "                     the bootloader must report the package's version\n"
           "                     With none of the three, only the bootloader's version is read.\n"
           "  --wait             wait for the bootloader to announce itself (reset the target);\n"
           "                     without it the running application is told to start its "
           "bootloader\n"
           "  --on-line-error    how to answer a line's error: ask (default when standard input "
           "is\n"
           "                     a terminal), continue, or stop (default otherwise)\n"
           "  --quiet            print only messages, not the status texts and progress\n"
           "  --list-ports       list the serial ports of this machine\n"
           "  --help, --version  this text; the program's version\n"
           "\n"
           "Exit status: 0 downloaded (or version read), 1 failed or refused, 2 usage error,\n"
           "130 cancelled with Ctrl-C (press it twice to leave at once).\n";
}

} // namespace korvel::cli
