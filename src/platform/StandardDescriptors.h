#pragma once

namespace korvel {

// Makes sure descriptors 0, 1 and 2 are open, on /dev/null where they were
// closed, so that no file, socket or pipe the program opens later lands on one
// of them (a status line written to "standard error" would then go into it).
// Call it first thing in main. False when a closed one could not be opened.
bool openStandardDescriptors();

} // namespace korvel
