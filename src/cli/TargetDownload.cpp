#include "TargetDownload.h"

#include "ConsoleView.h"
#include "EventPump.h"
#include "LineQuestions.h"
#include "LocaleSeparator.h"
#include "OpenFailureReason.h"
#include "QtSerialLink.h"
#include "SystemClock.h"
#include "TargetReport.h"
#include "TickTimer.h"

#include <optional>

namespace korvel::cli {

namespace {

Selection selectionFrom(const Options& options) {
    Selection selection;
    selection.flash = options.flashFile.has_value();
    selection.eeprom = options.eepromFile.has_value();
    selection.controlPackage = options.packageFile.has_value();
    selection.applicationFile = options.flashFile.value_or("");
    selection.eepromFile = options.eepromFile.value_or("");
    selection.controlPackageFile = options.packageFile.value_or("");
    selection.speedPosition = options.speedPosition;
    return selection;
}

} // namespace

DownloadResult downloadToTarget(const TargetJob& job) {
    const auto started = std::chrono::steady_clock::now();
    DownloadState state;
    TickTimer tick(state);
    EventPump pump;
    Interrupts interrupts(job.presses, [&state](int) { state.cancelRequested = true; });
    LineQuestions questions(job.policy, job.console, interrupts, state);
    TargetReport report(job.json, job.port);
    ConsoleView view(selectionFrom(job.options), job.options.quiet, state, job.console, questions,
                     pump, interrupts, report);
    QtSerialLink serial([&job](int) { return job.port; });
    std::optional<TracedLink> traced;
    if (job.trace) traced.emplace(serial, *job.trace, job.port);
    SerialLink& link = traced ? static_cast<SerialLink&>(*traced) : serial;
    SystemClock clock;

    DownloadSettings settings{localeDecimalSeparator(), job.options.reset,
                              job.options.checkHexFiles, job.options.waitLimit};
    settings.mergeRecords = job.options.mergeRecords;
    settings.lineSpeed = job.options.fasterSpeed;
    Downloader downloader(state, view, link, clock, settings);
    DownloadResult result = downloader.run(job.options.mode);
    // After Ctrl-C (or SIGTERM, SIGHUP) a download can also end through a
    // question answered No, or a failure; what ended it was the cancel. The
    // bootloader's version it learned on the way stays.
    if (interrupts.interrupted() && result.outcome != Outcome::Succeeded &&
        result.outcome != Outcome::VersionShown)
        result = DownloadResult{Outcome::Cancelled, EndReason::None, std::nullopt,
                                std::move(result.bootloader)};

    if (serial.lastOpenProblem() != OpenProblem::None)
        job.console.line(openFailureReason(job.port, serial.lastOpenProblem(),
                                           serial.lastErrorText().toStdString()));
    report.result(
        result, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    return result;
}

} // namespace korvel::cli
