#include "ExitStatus.h"

namespace korvel::cli {

ExitStatus exitStatusFor(Outcome outcome, bool interrupted) {
    switch (outcome) {
    case Outcome::Succeeded:
    case Outcome::VersionShown:
        // Ctrl-C came too late to stop it: the target has what it should.
        return ExitStatus::Success;
    case Outcome::Cancelled:
    case Outcome::Abandoned:
        return ExitStatus::Interrupted;
    case Outcome::Refused:
    case Outcome::Failed:
    case Outcome::Stopped:
    case Outcome::Ignored:
        break;
    }
    // A cancel can also end through a question answered No, or a failure.
    return interrupted ? ExitStatus::Interrupted : ExitStatus::Failure;
}

} // namespace korvel::cli
