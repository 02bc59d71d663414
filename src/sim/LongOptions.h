#pragma once

#include <functional>
#include <getopt.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvel::sim {

struct OptionWalk {
    bool help = false;
    std::string error; // the first problem; empty when the command line is sound
};

// Walks a command line of long options (`longOptions`, ended by a null entry;
// -h and --help ask for help). `apply` gets each option as "--name" with its
// value (none for a flag) and returns the problem with it, empty when sound.
OptionWalk walkLongOptions(
    std::string_view program, std::span<const std::string_view> args, const option* longOptions,
    const std::function<std::string(const std::string& name, std::optional<std::string_view> value)>&
        apply);

} // namespace korvel::sim
