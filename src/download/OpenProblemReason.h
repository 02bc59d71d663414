#pragma once

#include "DownloadResult.h"
#include "SerialLink.h"

#include <optional>

namespace korvel {

// How a download ends when its port would not open: the reason a front end
// reports and its exit status follow from it. Nothing for a failure that was
// no failure to open, whose reason depends on the stage it struck.
std::optional<EndReason> openProblemReason(OpenProblem problem);

} // namespace korvel
