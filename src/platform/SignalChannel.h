#pragma once

#include <csignal>
#include <initializer_list>
#include <vector>

namespace korvel {

// A socket pair that carries signals, one byte holding each one's number, from
// where they happen (a signal handler, another thread) to the thread that acts
// on them. Sending is async-signal-safe and may come from any thread.
class SignalChannel {
public:
    SignalChannel();
    ~SignalChannel();
    SignalChannel(const SignalChannel&) = delete;
    SignalChannel& operator=(const SignalChannel&) = delete;

    void send(int signal) const;
    int readFd() const { return readFd_; }

private:
    friend class SignalRoute; // its handler writes where send() does
    int readFd_ = -1;
    int writeFd_ = -1;
};

// While it lives, the given signals go into the channel instead of ending the
// program; their previous handlers come back when it goes. One at a time.
class SignalRoute {
public:
    SignalRoute(const SignalChannel& channel, std::initializer_list<int> routed);
    ~SignalRoute();
    SignalRoute(const SignalRoute&) = delete;
    SignalRoute& operator=(const SignalRoute&) = delete;

private:
    std::vector<int> signals_;
    std::vector<struct sigaction> previous_;
};

} // namespace korvel
