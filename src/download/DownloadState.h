#pragma once

#include "Markers.h"

#include <cstdint>

namespace korvel {

// Which data file a download sends first, and later the one it is sending.
enum class FileKind : std::int16_t { None = 0, Eeprom = 1, Flash = 2 };

// State that outlives a single download: the front end owns it, the engine,
// the front end's timers and its Cancel action share it on one thread.
struct DownloadState {
    static constexpr int tickLimit = 5;

    float packageVersion = 0.0f;
    std::int16_t linesRemaining = 0;
    std::int16_t lineTotal = 0;
    bool cancelRequested = false;
    int tickCount = 0;
    MarkerSet markers;
    FileKind fileKind = FileKind::None;
    bool downloadRunning = false; // a second start while one runs is refused

    // Called by the front end's 60 ms timer for the whole life of the program.
    void tick() {
        if (tickCount < tickLimit) ++tickCount;
    }
};

} // namespace korvel
