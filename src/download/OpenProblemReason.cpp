#include "OpenProblemReason.h"

namespace korvel {

std::optional<EndReason> openProblemReason(OpenProblem problem) {
    switch (problem) {
    case OpenProblem::NotFound:
        return EndReason::PortMissing;
    case OpenProblem::Busy:
        return EndReason::PortBusy;
    case OpenProblem::PermissionDenied:
        return EndReason::PortForbidden;
    case OpenProblem::Other:
        return EndReason::PortError;
    case OpenProblem::None:
        break;
    }
    return std::nullopt;
}

} // namespace korvel
