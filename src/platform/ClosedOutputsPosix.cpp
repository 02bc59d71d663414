#include "ClosedOutputs.h"

#include <csignal>

namespace korvel {

void surviveClosedOutputs() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace korvel
