#pragma once

#include "DownloadState.h"
#include "Downloader.h"
#include "EventPump.h"
#include "MainWindowControls.h"
#include "MessageBoxes.h"
#include "PortDetection.h"
#include "PortMap.h"
#include "QtSerialLink.h"
#include "SystemClock.h"
#include "TickTimer.h"
#include "TransferProgress.h"

#include <QMainWindow>
#include <QTimer>
#include <memory>

namespace korvel {

class AboutWindow;
class BrowseDialog;
class WindowView;
struct SettingsValues;

struct WindowOptions {
    QString settingsFile;           // read at start-up, written when the window closes
    QString portMapFile;            // which device each port list entry opens
    MessageFunction showMessage;    // empty: real message boxes
    PortDetection detectPorts = {}; // empty: the serial ports of this machine

    // The user's configuration folder.
    static WindowOptions forDesktop();
};

// The program's window: owns the download state, the serial line and the
// timers, starts downloads from its buttons and remembers the user's choices.
class MainWindow : public QMainWindow {
public:
    explicit MainWindow(WindowOptions options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Before the window is first shown: the About window, the caption with
    // the version, then the remembered choices.
    void startUp();

    // The settings as a start reads them: leftovers of a save cut short go,
    // and a first start, before any save made the settings folder, takes the
    // defaults without a warning.
    void loadStartUpSettings();

    // Ends the program as Exit does, for a request from outside (SIGTERM, a
    // desktop session that ends): open dialogs and questions are closed, a
    // running download stops, the port closes and the settings are saved.
    // Asked for during the start-up, it happens once the settings are loaded.
    void endAsExit();
    bool hasEnded() const { return unloaded_; }

    Outcome runDownload(StartMode mode);
    void resetDefaults();
    void loadSettings(const QString& path);
    void saveSettings(const QString& path);
    void showAbout();
    void showPortSetup();

    const MainWindowControls& controls() const { return controls_; }
    DownloadState& downloadState() { return state_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void connectHandlers();
    void connectBrowseButtons();
    void connectSettingsCommands();
    void reloadPortMap();
    void showPortDevices();
    void tellPortMapNotRead();
    Message withOpenFailureReason(Message message) const;
    void applySettings(const SettingsValues& values);
    SettingsValues currentSettings() const;
    Answer tell(const Message& message);
    void unload();

    WindowOptions options_;
    DownloadState state_;
    PortMap portMap_;
    QtSerialLink link_;
    SystemClock clock_;
    EventPump pump_;
    MainWindowControls controls_;
    TickTimer timer1_;          // the 60 ms tick of the download's short waits
    QTimer timer2_;             // closes the start-up About window
    QTimer timer3_;             // refreshes the count of lines remaining
    TransferProgress progress_; // refreshed with the count
    AboutWindow* about_;        // owned as a child
    std::unique_ptr<BrowseDialog> browseDialog_;
    std::unique_ptr<WindowView> view_;
    bool closing_ = false; // closing was asked for while a download ran
    bool unloaded_ = false;
    bool settingsLoaded_ = false;
    bool endRequested_ = false;
    bool portMapProblemTold_ = false; // a map that could not be read is reported once
};

} // namespace korvel
