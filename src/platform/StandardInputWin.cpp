#include "StandardInput.h"

#include "SignalChannelEnds.h"

#include <io.h>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace korvel {

// A console's input handle is signalled once a key is typed, a pipe's or a
// file's at once; the read then waits for the line (a console's own editing)
// or the data. Ctrl-C ends a console read early.
InputEvent readStandardInput(const SignalChannel& channel, char& byte) {
    const HANDLE waits[2] = {::GetStdHandle(STD_INPUT_HANDLE), channel.ends().event};
    if (waits[0] == nullptr || waits[0] == INVALID_HANDLE_VALUE) return InputEvent::Closed;
    switch (::WaitForMultipleObjects(2, waits, FALSE, INFINITE)) {
    case WAIT_OBJECT_0 + 1:
        return InputEvent::Signal;
    case WAIT_OBJECT_0:
        if (::_read(0, &byte, 1) == 1) return InputEvent::Byte;
        // A console read cut short by Ctrl-C: the signal is on its way.
        return ::WaitForSingleObject(waits[1], 200) == WAIT_OBJECT_0 ? InputEvent::Signal
                                                                      : InputEvent::Closed;
    default:
        return InputEvent::Closed;
    }
}

} // namespace korvel
