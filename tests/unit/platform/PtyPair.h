#pragma once

#include "Patience.h"

#include <string>

// A pseudo-terminal pair for talking to the serial link from the far end: the
// test holds the master, the link opens the slave by its path.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int masterFd() const { return master_; }

    void send(const std::string& bytes);
    // Everything that arrives within `quietMs` of the last byte, up to `expected`
    // bytes. A short `quietMs` only to see that nothing more comes: bytes written
    // to the slave reach the master a moment later, later still on a busy machine.
    std::string receive(std::size_t expected, int quietMs = korvel::testing::patienceMs);
    // Everything written to the slave so far, however late it arrives: a mark
    // written after it, through the same terminal, arrives after it.
    std::string receiveAllWritten();
    void closeMaster(); // the far end vanishes

private:
    int master_ = -1;
    int slaveKeeper_ = -1; // keeps the slave alive while the link closes and reopens it
    std::string slavePath_;
};
