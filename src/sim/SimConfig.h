#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace korvel::sim {

// Standard bootloaders announce themselves with "^" and answer "V<version>!";
// control package bootloaders with "(" and "P<version>)".
enum class TargetKind { Standard, Package };

// Where the target starts: in the running application, which waits for the
// jump command, or in a freshly reset bootloader.
enum class StartState { Application, Reset };

// Faults on chosen records. A checksum fault answers every send of its record;
// the others strike the first send only, and a resend is judged normally.
enum class FaultKind {
    Checksum, // answer "-"
    Write,    // answer "%"
    Silent,   // answer nothing
    Vanish,   // the device disappears when the record arrives
    Garbage,  // answer a few bytes that are no marker
    Burst,    // answer a megabyte of such bytes at once
    Reset,    // the target restarts: its bootloader announces itself and forgets the session
};

// Size of a burst fault's answer.
inline constexpr std::size_t burstSize = std::size_t{1} << 20;

struct SimConfig {
    TargetKind kind = TargetKind::Standard;
    std::string version = "1.3"; // sent as it stands after "V" or "P"
    StartState start = StartState::Application;
    std::uint64_t flashSize = 65536;
    std::uint64_t eepromSize = 4096;
    std::map<std::uint64_t, FaultKind> faults; // by record number, counted from 1
    bool noiseReady = false;                   // answer the ready request with noise
    bool noiseAfterVerdicts = false;           // a few noise bytes after every verdict
    std::optional<unsigned> baud;              // pace answers as a line at this rate
    // Set: the application restarts into its bootloader on the jump command, as
    // a real one does, deaf to the rest of that write and for this long after.
    std::optional<std::chrono::milliseconds> restartTime;
    bool exitAfterEof = false;
    // The started application's first output, right behind the end-of-file
    // answer of the session's last file (in the same write).
    std::string greeting;
    std::uint32_t seed = 0; // for the noise bytes
};

} // namespace korvel::sim
