#pragma once

#include "GdbPacketCheck.h"
#include "UniqueFd.h"

#include <cstdint>
#include <string>

struct avr_t;

namespace korvel::board {

// simavr's gdb stub behind a gate the board keeps. simavr binds its stub to
// every interface, and reads and writes memory wherever a packet points, so a
// stray packet crashes the board and loses its files. The board listens on
// 127.0.0.1 itself, takes each packet off the debugger's connection, answers
// one that would reach outside the chip's memories (or is too long) with an
// error, and hands the rest to simavr's stub one packet at a time over a
// socket only the two of them share. One debugger at a time.
// The stub looks at its socket after every instruction, which slows the chip
// down a good deal: the board leaves simavr's plain run in place until a
// debugger connects.
class DebuggerStub {
public:
    DebuggerStub(avr_t* avr, std::uint16_t port); // throws ChipError
    DebuggerStub(const DebuggerStub&) = delete;
    DebuggerStub& operator=(const DebuggerStub&) = delete;

    // Readable when the stub has work: a debugger connecting, a packet, a reply.
    int fd() const { return events_.get(); }
    void serve();

private:
    void accept();
    void fromDebugger();
    void fromSimavr();
    void passOnPackets();
    void reply(const std::string& text);
    void debuggerLeft();

    avr_t* avr_;
    DebuggerMemories memories_;
    int simavrListening_ = -1; // simavr's descriptor; it closes it
    UniqueFd listening_;       // 127.0.0.1:PORT
    UniqueFd events_;          // the three below, for one poll
    UniqueFd debugger_;
    UniqueFd simavr_; // our end of simavr's connection
    std::string received_; // from the debugger, not yet a whole packet
};

} // namespace korvel::board
