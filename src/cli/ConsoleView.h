#pragma once

#include "Console.h"
#include "DownloadState.h"
#include "DownloadView.h"
#include "EventPump.h"
#include "Interrupts.h"
#include "LineQuestions.h"
#include "TargetReport.h"

#include <chrono>
#include <string>

namespace korvel::cli {

// What the command line chose, in the window's terms.
struct Selection {
    bool flash = false;
    bool eeprom = false;
    bool controlPackage = false;
    std::string applicationFile;
    std::string eepromFile;
    std::string controlPackageFile;
    int speedPosition = 0;
};

// The download's front end on a console: the boxes and fields come from the
// command line, status texts and messages go to the target's console one per
// line, where a terminal shows them the transfer has a progress bar, and every
// text and the progress also go to the target's JSON report.
class ConsoleView : public DownloadView {
public:
    static constexpr const char* windowCaption = "Korvel_Bootloader - V 2.1";

    ConsoleView(Selection selection, bool quiet, DownloadState& state, Console& console,
                LineQuestions& questions, EventPump& pump, Interrupts& interrupts,
                TargetReport& report);

    bool isTicked(ContentBox box) override;
    void untickEepromBox() override;
    void setEepromRowEnabled(bool) override {}

    std::string fieldText(FileField field) override;
    void setFieldText(FileField field, const std::string& text) override;

    int portPosition() override { return 0; } // the one port: --port
    int speedPosition() override { return selection_.speedPosition; }
    std::string caption() override { return windowCaption; }

    void setStatus(const std::string& text) override;
    void setVersionLabel(const std::string& text) override;
    void showVersionLabel() override;

    void setCountLabel(const std::string&) override {}
    void showCountLabel() override {}
    void startCountRefresh() override;
    void stopCountRefresh() override;

    void showBusyArrangement() override {}
    void showIdleArrangement() override;

    Answer showMessage(const Message& message) override;
    void focusApplicationBrowse() override {}

    void processPendingEvents() override;
    void processWaitingEvents() override;

private:
    void printVersionLabelIfChanged();
    void showProgress();

    Selection selection_;
    bool quiet_;
    DownloadState& state_;
    Console& console_;
    LineQuestions& questions_;
    EventPump& pump_;
    Interrupts& interrupts_;
    TargetReport& report_;

    std::string versionLabel_;
    bool versionLabelShown_ = false;
    std::string versionLabelPrinted_;

    bool progressRunning_ = false;
    bool progressBar_ = false; // drawn on a terminal, unless quiet
    std::chrono::steady_clock::time_point progressStart_;
    std::chrono::steady_clock::time_point progressShown_;
};

} // namespace korvel::cli
