#pragma once

#include "LongOptions.h"
#include "SimConfig.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvel::sim {

struct SimOptions {
    SimConfig config;
    std::optional<std::filesystem::path> link;
    std::optional<std::filesystem::path> log;
    std::optional<std::filesystem::path> flashOut;
    std::optional<std::filesystem::path> eepromOut;
    std::optional<std::uint32_t> seed; // a fresh one for every run when not given
    bool announceNow = false;
    bool quiet = false;
};

using ParsedOptions = targetio::ParsedCommandLine<SimOptions>;

// Reads the arguments that follow the program name.
ParsedOptions parseSimOptions(std::span<const std::string_view> args);

std::string_view simUsage();

} // namespace korvel::sim
