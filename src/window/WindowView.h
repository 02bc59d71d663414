/*
 * Declares WindowView, the DownloadView over the main window's controls. It keeps references to
 * the controls, download state, refresh timer, progress, event pump and closing flag, so each of
 * these must outlive the view; only the message function is held by value.
 */
#pragma once

#include "DownloadState.h"
#include "DownloadView.h"
#include "MainWindowControls.h"
#include "MessageBoxes.h"

class QTimer;

namespace korvel {

class EventPump;
class FileNameField;
class TransferProgress;

// The download's view of the main window: reads and sets its controls.
// Once the window is closing, the next wait or message ends the download
// through DownloadAbandoned, so nothing more is shown.
class WindowView : public DownloadView {
public:
    WindowView(const MainWindowControls& controls, DownloadState& state, QTimer& countRefresh,
               TransferProgress& progress, EventPump& pump, MessageFunction showMessage,
               const bool& closing);

    bool isTicked(ContentBox box) override;
    void untickEepromBox() override;
    void setEepromRowEnabled(bool enabled) override;
    std::string fieldText(FileField field) override;
    void setFieldText(FileField field, const std::string& text) override;
    int portPosition() override;
    int speedPosition() override;
    std::string caption() override;
    void setStatus(const std::string& text) override;
    void setVersionLabel(const std::string& text) override;
    void showVersionLabel() override;
    void setCountLabel(const std::string& text) override;
    void showCountLabel() override;
    void startCountRefresh() override;
    void stopCountRefresh() override;
    void showBusyArrangement() override;
    void showIdleArrangement() override;
    Answer showMessage(const Message& message) override;
    void focusApplicationBrowse() override;
    void processPendingEvents() override;
    void processWaitingEvents() override;

private:
    void stopIfClosing() const;
    FileNameField* fieldFor(FileField field) const;

    const MainWindowControls& controls_;
    DownloadState& state_;
    // The timer behind the count label's once-a-second refresh, started and stopped only through
    // startCountRefresh and stopCountRefresh.
    QTimer& countRefresh_;
    TransferProgress& progress_;
    EventPump& pump_;
    MessageFunction showMessage_;
    // Bound to the owner's flag, so a close that begins after construction is seen by the next
    // wait or message.
    const bool& closing_;
};

} // namespace korvel
