#pragma once

#include "UniqueFd.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

class OutputWake;

// What one write into an output port did: bytes taken, or the system's error
// (errno, or GetLastError() on Windows). Neither: it takes nothing now; try
// again once the port is ready.
struct PortWrite {
    std::size_t written = 0;
    int error = 0;
};

// One of a writer thread's destinations, with how bytes go into it without the
// writer ever being held up for long: a file takes them at once; a pipe, FIFO,
// terminal or console is written without blocking where the system allows it.
class OutputPort {
public:
    OutputPort();
    ~OutputPort();
    OutputPort(const OutputPort&) = delete;
    OutputPort& operator=(const OutputPort&) = delete;

    // `fd` is borrowed (standard output, standard error); `own` is the port's
    // when it has one of its own (then `fd` is own.get()). `wake` is told when
    // a port that was busy becomes ready.
    void attach(int fd, UniqueFd own, OutputWake& wake);

    // Writes return soon whatever the reader does: never waited for.
    bool writesAtOnce() const;
    // Only when writesAtOnce() or OutputWake::wait() found the port ready.
    PortWrite write(const char* data, std::size_t size);
    // After the writer stopped: `text` if the port takes it without waiting.
    void writeIfReady(std::string_view text);

    struct State; // how each system does it

private:
    friend class OutputWake;
    std::unique_ptr<State> state_;
};

// Wakes a writer thread that waits for its ports, from any thread.
class OutputWake {
public:
    OutputWake();
    ~OutputWake();
    OutputWake(const OutputWake&) = delete;
    OutputWake& operator=(const OutputWake&) = delete;

    void wake();
    // Returns once woken, or once one of `ports` can take bytes; at once when
    // `now`. Which of them are ready, in their order.
    std::vector<bool> wait(const std::vector<OutputPort*>& ports, bool now);

    struct State;

private:
    friend class OutputPort;
    std::unique_ptr<State> state_;
};

// The system's words for a PortWrite's error.
std::string outputErrorText(int error);

} // namespace korvel
