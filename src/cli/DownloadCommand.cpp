#include "DownloadCommand.h"

#include "Console.h"
#include "ConsoleView.h"
#include "EventPump.h"
#include "Interrupts.h"
#include "LineQuestions.h"
#include "OpenFailureReason.h"
#include "QtSerialLink.h"
#include "SystemClock.h"
#include "TickTimer.h"

#include <QLocale>
#include <unistd.h>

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

char localeDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 && point.front().unicode() < 0x80 ? point.front().toLatin1() : '.';
}

LineErrorPolicy policyFor(const Options& options) {
    if (options.onLineError) return *options.onLineError;
    return ::isatty(STDIN_FILENO) ? LineErrorPolicy::Ask : LineErrorPolicy::Stop;
}

} // namespace

ExitStatus runDownload(const Options& options) {
    DownloadState state;
    TickTimer tick(state);
    EventPump pump;
    Interrupts interrupts([&state] { state.cancelRequested = true; });
    Console console(::isatty(STDERR_FILENO) != 0);
    LineQuestions questions(policyFor(options), console, interrupts, state);
    ConsoleView view(selectionFrom(options), options.quiet, state, console, questions, pump,
                     interrupts);
    const QString device = QString::fromLocal8Bit(options.port.c_str());
    QtSerialLink link([&device](int) { return device; });
    SystemClock clock;

    Downloader downloader(state, view, link, clock, DownloadSettings{localeDecimalSeparator()});
    const Outcome outcome = downloader.run(options.mode).outcome;

    if (outcome == Outcome::Failed && link.lastOpenProblem() != OpenProblem::None)
        console.line(openFailureReason(options.port, link.lastOpenProblem(),
                                       link.lastErrorText().toStdString()));
    return exitStatusFor(outcome, interrupts.presses() > 0);
}

} // namespace korvel::cli
