#include "PortNaming.h"

namespace korvel {

const char* const portNameExamples = "a name such as COM3";

// Every COM port the system knows is listed, virtual ones too.
const char* const unlistedPortsHint = "";

} // namespace korvel
