#pragma once

#include "ResetLines.h"

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvel {

// Why a port could not be opened, for the end's reason and for a front end
// that explains it to the user.
enum class OpenProblem { None, NotFound, Busy, PermissionDenied, Other };

// Any operation on the serial line that cannot be carried out. A failed open
// says why; every other failure has no open problem.
class SerialLinkError : public std::runtime_error {
public:
    explicit SerialLinkError(const std::string& what, OpenProblem problem = OpenProblem::None)
        : std::runtime_error(what), problem_(problem) {}
    OpenProblem openProblem() const { return problem_; }

private:
    OpenProblem problem_;
};

// The port has no modem lines to reset the target by (a pseudo-terminal, some
// virtual ports). `device` names the port as its user knows it.
class NoResetLinesError : public SerialLinkError {
public:
    explicit NoResetLinesError(const std::string& device)
        : SerialLinkError(device + " has no DTR/RTS lines"), device_(device) {}
    const std::string& device() const { return device_; }

private:
    std::string device_;
};

// The serial port as the download uses it. Texts are 8-bit characters, one
// byte each way; nothing is added to what is written. Every failing operation
// throws SerialLinkError.
class SerialLink {
public:
    virtual ~SerialLink() = default;

    virtual bool isOpen() const = 0;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual void setPortNumber(int number) = 0;                // 1..8; others fail at open
    virtual void setLineSettings(const std::string& text) = 0; // e.g. "19200,n,8,1"
    virtual void setXonXoff() = 0;
    virtual std::size_t bytesWaiting() = 0;
    virtual std::string read() = 0; // all waiting bytes, or "" when none wait
    virtual void write(std::string_view bytes) = 0;

    // Asserts or releases the modem lines `lines` of the open port. Asserted is
    // a line's active state, the one that pulls a USB-serial adapter's pin, and
    // through the capacitor the target's reset, low. A port without modem lines
    // throws NoResetLinesError.
    virtual void setResetLines(ResetLines lines, bool asserted) = 0;

    // Blocks until input is waiting or `maxWait` has passed, handling nothing
    // else: the one wait of the download that processes no events.
    virtual void waitForInput(std::chrono::nanoseconds maxWait) = 0;
};

} // namespace korvel
