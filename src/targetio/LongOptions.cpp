#include "LongOptions.h"

#include <vector>

namespace korvel::targetio {

namespace {

constexpr int helpKey = 'h';

// The option as the user wrote it, without a value after "=".
std::string writtenOption(const char* argument) {
    const std::string_view text(argument);
    return std::string(text.substr(0, text.find('=')));
}

// getopt_long refused a long option: none fits the written name, several fit
// the abbreviation, or the one that fits takes no value but was given one.
std::string refusedOption(const option* longOptions, const std::string& written) {
    int fits = 0;
    for (const option* known = longOptions; known->name; ++known) {
        const std::string_view name = known->name;
        if (name == std::string_view(written).substr(2)) return written + " takes no value";
        if (name.starts_with(std::string_view(written).substr(2))) ++fits;
    }
    if (fits == 1) return written + " takes no value";
    return (fits > 1 ? "ambiguous option " : "unknown option ") + written;
}

// getopt_long works on a C argument vector, which it reorders, and on its own
// global position; both are made afresh for each parse.
class ArgumentVector {
public:
    ArgumentVector(std::string_view program, std::span<const std::string_view> args) {
        texts_.emplace_back(program);
        texts_.insert(texts_.end(), args.begin(), args.end());
        for (auto& text : texts_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    int count() const { return static_cast<int>(texts_.size()); }
    char** data() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

} // namespace

OptionWalk
walkLongOptions(std::string_view program, std::span<const std::string_view> args,
                const option* longOptions,
                const std::function<std::string(const std::string& name,
                                                std::optional<std::string_view> value)>& apply) {
    OptionWalk walk;
    ArgumentVector argv(program, args);
    optind = 0; // glibc: start over, forgetting any earlier parse
    opterr = 0; // the problems are reported here, in the program's words
    for (;;) {
        int index = -1;
        const int key = ::getopt_long(argv.count(), argv.data(), ":h", longOptions, &index);
        if (key == -1) break;
        if (key == helpKey || (key == 0 && std::string_view(longOptions[index].name) == "help")) {
            walk.help = true;
            return walk;
        }
        if (key == '?' && optopt != 0) { // a short option; only -h exists
            walk.error = std::string("unknown option -") + static_cast<char>(optopt);
            return walk;
        }
        const std::string written = writtenOption(argv.data()[optind - 1]);
        if (key == ':' || key == '?') {
            walk.error =
                key == ':' ? written + " needs a value" : refusedOption(longOptions, written);
            return walk;
        }
        const std::string name = std::string("--") + longOptions[index].name;
        const auto value = longOptions[index].has_arg == no_argument
                               ? std::nullopt
                               : std::optional<std::string_view>(optarg);
        walk.error = apply(name, value);
        if (!walk.error.empty()) return walk;
    }
    if (optind < argv.count())
        walk.error = "unexpected argument " + std::string(argv.data()[optind]);
    return walk;
}

} // namespace korvel::targetio
