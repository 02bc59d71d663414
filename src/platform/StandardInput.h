#pragma once

#include "SignalChannel.h"

namespace korvel {

enum class InputEvent {
    Byte,   // a byte of standard input was read
    Signal, // a signal waits in the channel (left there to be received)
    Closed  // standard input ended or failed
};

// Waits for the next byte of standard input, or for a signal, whichever comes first.
InputEvent readStandardInput(const SignalChannel& channel, char& byte);

} // namespace korvel
