#pragma once

namespace korvel {

// A closed output (korvel-load ... 2>&1 | head) fails the write that meets
// it instead of ending the program. (Windows never sends a signal for it.)
void surviveClosedOutputs();

} // namespace korvel
