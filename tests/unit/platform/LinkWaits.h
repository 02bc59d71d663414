#pragma once

#include "Patience.h"
#include "QtSerialLink.h"

#include <chrono>

// Waits on the link in short steps, as the download does (input reaches the
// link only while it waits), until `done` says so; false if that never came.
// A link error ends the wait with its exception.
template <typename Done> bool waitOnLinkUntil(korvel::QtSerialLink& link, Done done) {
    using namespace std::chrono_literals;
    const auto hung = std::chrono::steady_clock::now() + korvel::testing::patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= hung) return false;
        link.waitForInput(200ms);
    }
    return true;
}

// Waits on the link until it fails, as it must once the device has vanished.
inline void waitOnLinkUntilItFails(korvel::QtSerialLink& link) {
    waitOnLinkUntil(link, [] { return false; });
}
