#pragma once

#include "Patience.h"

#include <QString>
#include <string>
#include <vector>

// The host's end of a board's device: raw, as korvel-load sets it up, at the
// rate of the program it talks to (19200, 115200 or 1000000): the board garbles what a
// host sends or takes at another rate, as a real line does. 115200 unless told,
// the rate of the power-cut test's images.
class Terminal {
public:
    explicit Terminal(const QString& device, unsigned baud = 115200);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // All of it, however much: waits for room on the line where it must.
    void send(const std::string& bytes);
    // Everything received until `text` has come (and it with it), or until
    // `timeoutMs` (patience) runs out.
    std::string readUntil(const std::string& text, int timeoutMs = korvel::testing::patienceMs);
    // The same, until whichever of `texts` comes first.
    std::string readUntilAny(const std::vector<std::string>& texts,
                             int timeoutMs = korvel::testing::patienceMs);

private:
    int fd_;
    std::string received_;
};

// Characters nobody answers, one frame apart on a line at `baud`, for 1.5 s of
// the chip's clock (18,000 at 115200): longer than the 1.05 s after which the
// bootloader starts an application, so that its greeting, or none and then an
// answered ready request, tells whether one is there.
std::string pastTheApplicationsStart(unsigned baud);
