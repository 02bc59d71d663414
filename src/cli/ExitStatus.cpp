#include "ExitStatus.h"

namespace korvel::cli {

namespace {

ExitStatus statusForReason(EndReason reason) {
    switch (reason) {
    case EndReason::PortMissing:
    case EndReason::PortBusy:
    case EndReason::PortForbidden:
        return ExitStatus::PortNotOpened;
    case EndReason::NoBootloader:
    case EndReason::WrongBootloader:
    case EndReason::NotPackageBootloader:
    case EndReason::PackageMismatch:
    case EndReason::EepromUnsupported:
        return ExitStatus::TargetAbsent;
    case EndReason::LineRejected:
    case EndReason::TargetLost:
    case EndReason::TargetRestarted:
    case EndReason::NoEndMarker:
    case EndReason::FileError:
    case EndReason::FlashFileWithoutData:
        return ExitStatus::TransferFailed;
    case EndReason::DataFileUnreadable:
    case EndReason::BadPackageFile:
    case EndReason::BadHexFile:
        return ExitStatus::FileUnreadable;
    case EndReason::None:
    case EndReason::PortError:
    case EndReason::NoResetLines: // the port opened: retrying it will not help
    case EndReason::NothingSelected:
        break;
    }
    return ExitStatus::Failure;
}

} // namespace

ExitStatus exitStatusFor(const DownloadResult& result) {
    switch (result.outcome) {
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
    return statusForReason(result.reason);
}

ExitStatus firstFailure(const std::vector<ExitStatus>& boards) {
    for (const ExitStatus status : boards)
        if (status != ExitStatus::Success) return status;
    return ExitStatus::Success;
}

ExitStatus runStatus(const std::vector<ExitStatus>& boards, int signal) {
    return signal != 0 ? endedBySignal(signal) : firstFailure(boards);
}

} // namespace korvel::cli
