#pragma once

#include "UniqueFd.h"

#include <cstdint>

struct avr_t;

namespace korvel::board {

// simavr's gdb stub, listening on the loopback interface only. simavr binds
// its stub to every interface and has no say in it; so it is started on a
// port the system picks, and its listening socket is swapped at once (before
// it ever accepts) for one bound to 127.0.0.1 on the port asked for.
// The stub looks at its socket after every instruction, which slows the chip
// down a good deal: the board leaves simavr's plain run in place until a
// debugger connects.
class DebuggerStub {
public:
    DebuggerStub(avr_t* avr, std::uint16_t port); // throws ChipError
    DebuggerStub(const DebuggerStub&) = delete;
    DebuggerStub& operator=(const DebuggerStub&) = delete;

    // Readable when a debugger connects, until it is attached.
    int listeningFd() const { return attached_ ? -1 : listening_; }
    // A debugger is connecting: simavr's stub runs the CPU from now on.
    void attach();

private:
    avr_t* avr_;
    int listening_ = -1; // simavr's descriptor, ours behind it; simavr closes it
    bool attached_ = false;
};

} // namespace korvel::board
