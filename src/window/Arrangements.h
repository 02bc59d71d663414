#pragma once

#include "DownloadState.h"
#include "MainWindowControls.h"

namespace korvel {

// The window between downloads: only the wait button is left in the start
// buttons' place, and the status line keeps its last text.
void showIdleArrangement(const MainWindowControls& controls);

// The window during a download: only Cancel, the control package row and the
// menu respond. Clears a cancel left from the previous download.
void showBusyArrangement(const MainWindowControls& controls, DownloadState& state);

} // namespace korvel
