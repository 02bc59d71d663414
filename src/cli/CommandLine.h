#pragma once

#include "ChipMemories.h"
#include "Downloader.h"
#include "HexCheck.h"
#include "LineSettings.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvel::cli {

// How the per-line questions ("... Continue with download?") are answered.
enum class LineErrorPolicy { Ask, Continue, Stop };

// How long wait mode gives the bootloader to announce itself after a reset
// korvel-load made itself: a target that has not answered by then is not coming.
inline constexpr std::chrono::seconds defaultWaitAfterReset{5};

// A file --check reads, and which memory it is for.
struct FileToCheck {
    std::string path;
    HexDestination::Memory memory = HexDestination::Memory::Flash;

    bool operator==(const FileToCheck&) const = default;
};

struct Options {
    enum class Action { Download, ListPorts, Help, Version, CheckFiles };
    Action action = Action::Download;

    std::vector<std::string> ports;           // as given, in order; a download needs at least one
    int speedPosition = defaultSpeedPosition; // position in the speed list
    std::optional<int> fasterSpeed;           // a rate beyond the list, in its place
    std::optional<std::string> flashFile;
    std::optional<std::string> eepromFile;
    std::optional<std::string> packageFile;
    StartMode mode = StartMode::Jump;
    ResetPulse reset; // --reset and --reset-ms; a reset implies Wait
    // Wait mode's limit on the wait for the bootloader (--wait-limit); after
    // --reset defaultWaitAfterReset unless given, else none.
    std::optional<std::chrono::seconds> waitLimit;
    // Unset: decided by whether stdin is a terminal. Several ports cannot ask, so
    // there it is Stop unless given.
    std::optional<LineErrorPolicy> onLineError;
    bool quiet = false;
    bool json = false;                    // JSON Lines report on standard output
    std::optional<std::string> traceFile; // every byte each way, appended here
    bool checkHexFiles = true;            // Intel HEX files are checked before the port opens
    bool mergeRecords = false;            // data sent as merged records of up to 128 bytes
    std::vector<FileToCheck> filesToCheck; // --check: checked alone, without a port
    const ChipMemories* chip = nullptr;    // --mcu: what --check holds the files to
};

struct UsageError {
    std::string problem;
};

// The arguments after the program name, byte for byte as the system gave them.
std::variant<Options, UsageError> parseCommandLine(const std::vector<std::string>& args);

std::string helpText();

// What a usage error prints on standard error: the problem, then where help is.
std::string usageErrorText(const std::string& problem);

} // namespace korvel::cli
