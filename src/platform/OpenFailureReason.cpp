#include "OpenFailureReason.h"

namespace korvel {

std::string openFailureReason(const std::string& device, OpenProblem problem,
                              const std::string& systemText,
                              const std::string& missingDeviceAdvice) {
    const std::string detail = systemText.empty() ? "" : " (" + systemText + ")";
    switch (problem) {
    case OpenProblem::None:
        return {};
    case OpenProblem::NotFound:
        return device + ": no such device" + detail + "; " + missingDeviceAdvice;
    case OpenProblem::Busy:
        return device + ": the port is in use by another program" + detail + ".";
    case OpenProblem::PermissionDenied:
        return device + ": permission denied" + detail +
               "; join the 'dialout' group (sudo usermod -aG dialout $USER) and log in again.";
    case OpenProblem::Other:
        return device + ": cannot be opened" + detail + ".";
    }
    return {};
}

} // namespace korvel
