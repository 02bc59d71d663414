#pragma once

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
    // Everything that arrives within `quietMs` of the last byte, up to `expected` bytes.
    std::string receive(std::size_t expected, int quietMs = 2000);
    void closeMaster(); // the far end vanishes

private:
    int master_ = -1;
    int slaveKeeper_ = -1; // keeps the slave alive while the link closes and reopens it
    std::string slavePath_;
};
