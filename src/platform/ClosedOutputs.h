#pragma once

namespace korvel {

// A closed output (korvel-load ... 2>&1 | head) or a file grown to the size
// limit fails the write that meets it instead of ending the program.
// (Windows never sends a signal for either.)
void surviveClosedOutputs();

} // namespace korvel
