#pragma once

#include "Clock.h"
#include "DownloadState.h"

#include <string>

class QLabel;
class QProgressBar;

namespace korvel {

// "85 lines/s, 1 min 12 s left": the rate so far and the time the lines left
// take at that rate.
std::string rateAndTimeLeft(double linesPerSecond, int linesLeft);

// The count label's companions while a file's lines go out: a bar over the
// file's lines and, once the transfer has run two seconds, the rate and the
// time left. They are refreshed with the count label, from the download state
// and the clock the download runs on.
class TransferProgress {
public:
    TransferProgress(QProgressBar& bar, QLabel& timeLeft, const DownloadState& state, Clock& clock);

    void start();   // a file's count is known; its lines begin to go out
    void refresh(); // once a second, with the count label
    void finish();  // every line of the file has gone out
    void show();

private:
    int linesSent() const;

    QProgressBar& bar_;
    QLabel& timeLeft_;
    const DownloadState& state_;
    Clock& clock_;
    Nanoseconds started_{0};
};

} // namespace korvel
