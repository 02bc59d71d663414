/*
 * Creates a pseudo-terminal pair for the simulated target, switches its line to raw mode and
 * remembers the resulting settings so that a later change by the host can be detected. The
 * constructor opens the master non-blocking and keeps its own descriptor on the slave. makeRaw has
 * to run before hostChangedSettings means anything, since the remembered settings start zeroed.
 */
#include "PseudoTerminal.h"

#include "SystemError.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>

namespace korvel::targetio {

namespace {

// Only the four flag words and both speeds are compared; c_cc is left out, so a host that changes
// only VMIN or VTIME goes unnoticed.
bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

} // namespace

PseudoTerminal::PseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (!master_.valid()) throwSystemError("cannot create a pseudo-terminal");
    // grantpt and unlockpt must succeed before the slave device can be opened.
    if (grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0)
        throwSystemError("cannot unlock the pseudo-terminal");
    std::array<char, 256> name{};
    if (ptsname_r(master_.get(), name.data(), name.size()) != 0)
        throwSystemError("cannot name the pseudo-terminal");
    devicePath_ = name.data();
    // O_NOCTTY keeps the slave from becoming this process's controlling terminal.
    slave_.reset(::open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave_.valid()) throwSystemError("cannot open " + devicePath_);
    const int flags = fcntl(master_.get(), F_GETFL);
    // A non-blocking master lets reads return at once when the host has sent nothing.
    if (flags < 0 || fcntl(master_.get(), F_SETFL, flags | O_NONBLOCK) != 0)
        throwSystemError("cannot make the pseudo-terminal non-blocking");
}

void PseudoTerminal::makeRaw() {
    termios settings{};
    if (tcgetattr(slave_.get(), &settings) != 0) throwSystemError("cannot read the line settings");
    settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                               ICRNL | IXON | IXOFF);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    settings.c_cflag |= CS8;
    // With VMIN 1 and VTIME 0, a read on the slave returns as soon as one byte is there, with no
    // timer.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    // The settings are read back as the driver now holds them, so that hostChangedSettings
    // compares like with like.
    if (tcsetattr(slave_.get(), TCSANOW, &settings) != 0 || tcgetattr(slave_.get(), &ours_) != 0)
        throwSystemError("cannot set the line to raw mode");
}

bool PseudoTerminal::hostChangedSettings() const {
    termios now{};
    // Settings that cannot be read are reported as unchanged.
    if (tcgetattr(slave_.get(), &now) != 0) return false;
    return !sameSettings(now, ours_);
}

void PseudoTerminal::close() {
    master_.reset();
    slave_.reset();
}

} // namespace korvel::targetio
