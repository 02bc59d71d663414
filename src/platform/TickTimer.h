#pragma once

#include "DownloadState.h"

#include <QObject>
#include <QTimer>

namespace korvel {

// The 60 ms tick that the download's short waits count, running for the whole
// life of the front end.
class TickTimer : public QObject {
public:
    static constexpr int intervalMs = 60;

    explicit TickTimer(DownloadState& state, QObject* parent = nullptr);

private:
    QTimer timer_;
};

} // namespace korvel
