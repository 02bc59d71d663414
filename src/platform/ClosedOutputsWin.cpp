#include "ClosedOutputs.h"

namespace korvel {

void surviveClosedOutputs() {}

} // namespace korvel
