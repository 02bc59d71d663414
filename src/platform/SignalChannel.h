#pragma once

#include "SignalNumbers.h"

#include <initializer_list>
#include <memory>

namespace korvel {

// Carries signals, one byte holding each one's number, from where they happen
// (a signal handler, Windows' console control thread, another thread) to the
// thread that acts on them. Sending is async-signal-safe and may come from any
// thread.
class SignalChannel {
public:
    SignalChannel();
    ~SignalChannel();
    SignalChannel(const SignalChannel&) = delete;
    SignalChannel& operator=(const SignalChannel&) = delete;

    void send(int signal) const;
    // Takes up to `size` signals that are waiting, without waiting for more;
    // returns how many it took.
    int receive(char* bytes, int size) const;

    struct Ends; // each system's own (SignalChannelEnds.h)
    const Ends& ends() const { return *ends_; }

private:
    std::unique_ptr<Ends> ends_;
};

// While it lives, the given signals go into the channel instead of ending the
// program; their previous handlers come back when it goes. One at a time.
// On Windows the console's Ctrl-C stands for SIGINT, Ctrl-Break for SIGTERM and
// closing the console window for SIGHUP.
class SignalRoute {
public:
    SignalRoute(const SignalChannel& channel, std::initializer_list<int> routed);
    ~SignalRoute();
    SignalRoute(const SignalRoute&) = delete;
    SignalRoute& operator=(const SignalRoute&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace korvel
