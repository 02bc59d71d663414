#pragma once

#include <functional>
#include <getopt.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvel::targetio {

struct OptionWalk {
    bool help = false;
    std::string error; // the first problem; empty when the command line is sound
};

// Walks a command line of long options (`longOptions`, ended by a null entry;
// -h and --help ask for help). `apply` gets each option as "--name" with its
// value (none for a flag) and returns the problem with it, empty when sound.
OptionWalk
walkLongOptions(std::string_view program, std::span<const std::string_view> args,
                const option* longOptions,
                const std::function<std::string(const std::string& name,
                                                std::optional<std::string_view> value)>& apply);

// A command line read into a program's options.
template <class Options> struct ParsedCommandLine {
    std::optional<Options> options; // set when the command line is sound
    bool help = false;
    std::string error; // the problem when neither options nor help
};

// Reads a command line into `Options`; `apply(options, name, value)` takes
// each option as walkLongOptions hands it over.
template <class Options, class Apply>
ParsedCommandLine<Options> parseCommandLine(std::string_view program,
                                            std::span<const std::string_view> args,
                                            const option* longOptions, Apply apply) {
    ParsedCommandLine<Options> result;
    Options options;
    const OptionWalk walk =
        walkLongOptions(program, args, longOptions,
                        [&](const std::string& name, std::optional<std::string_view> value) {
                            return apply(options, name, value);
                        });
    result.help = walk.help;
    if (walk.help) return result;
    if (!walk.error.empty()) {
        result.error = walk.error;
        return result;
    }
    result.options = std::move(options);
    return result;
}

} // namespace korvel::targetio
