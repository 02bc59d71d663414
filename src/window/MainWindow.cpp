#include "MainWindow.h"

#include "AboutWindow.h"
#include "BrowseDialog.h"
#include "ConfigPaths.h"
#include "FileNameField.h"
#include "LocaleSeparator.h"
#include "ProgramIcon.h"
#include "ProgramInfo.h"
#include "WindowView.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace korvel {

namespace {

constexpr int aboutAtStartUpMs = 4000;
constexpr int countRefreshMs = 1000;

} // namespace

WindowOptions WindowOptions::forDesktop() {
    return {settingsFilePath(), portMapPath(), {}};
}

MainWindow::MainWindow(WindowOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)),
      // Each open looks for the ports afresh: an adapter plugged in after the
      // window started is found by the next download.
      link_([this](int number) {
          reloadPortMap();
          return portMap_.deviceFor(number);
      }),
      controls_(buildMainWindowControls(this)), timer1_(state_, this), timer2_(this), timer3_(this),
      progress_(*controls_.progressBar1, *controls_.label17, state_, clock_),
      about_(new AboutWindow(this)), browseDialog_(std::make_unique<BrowseDialog>(this)) {
    setWindowIcon(programIcon());
    about_->setWindowIcon(programIcon());
    timer2_.setObjectName(QStringLiteral("Timer2"));
    timer2_.setSingleShot(true);
    timer2_.start(aboutAtStartUpMs);
    timer3_.setObjectName(QStringLiteral("Timer3"));
    timer3_.setInterval(countRefreshMs);
    view_ = std::make_unique<WindowView>(
        controls_, state_, timer3_, progress_, pump_,
        [this](const Message& m) { return tell(withOpenFailureReason(m)); }, closing_);
    reloadPortMap();
    connectContentBoxRules(controls_);
    connectHandlers();
    connectBrowseButtons();
    connectSettingsCommands();
}

MainWindow::~MainWindow() = default;

void MainWindow::startUp() {
    showAbout();
    setWindowTitle(program::captionWithVersion());
    loadStartUpSettings();
    if (endRequested_) {
        close();
        return;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void MainWindow::endAsExit() {
    endRequested_ = true;
    // A question nobody will answer must not hold up the end: closing a
    // question answers No, which stops a download as Cancel does. Bounded, in
    // case one refuses to close.
    constexpr int nestedDialogsAtMost = 8;
    for (int open = 0; open < nestedDialogsAtMost; ++open) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) break;
        modal->close();
    }
    // Before the settings are loaded, saving would replace them with the defaults.
    if (settingsLoaded_) close();
}

Outcome MainWindow::runDownload(StartMode mode) {
    // The port map stays as it is while a download uses it.
    const bool alreadyRunning = state_.downloadRunning;
    controls_.portsMenu->setEnabled(false);
    // The reset as the map says now, as the port the open will look up.
    if (!alreadyRunning) reloadPortMap();
    DownloadSettings settings{localeDecimalSeparator()};
    settings.reset.lines = portMap_.resetFor(controls_.combo1->currentIndex() + 1);
    settings.checkHexFiles = controls_.hexCheckMenu->isChecked();
    Downloader downloader(state_, *view_, link_, clock_, settings);
    const Outcome outcome = downloader.run(mode).outcome;
    if (!alreadyRunning) controls_.portsMenu->setEnabled(true);
    // The download has let go of the file and the port: the window can now
    // close as the user asked while it ran.
    if (closing_ && outcome != Outcome::Ignored) close();
    return outcome;
}

void MainWindow::showAbout() {
    about_->showModal();
}

void MainWindow::connectHandlers() {
    const auto& c = controls_;
    connect(c.command6, &QPushButton::clicked, this, [this] { runDownload(StartMode::Wait); });
    connect(c.command2, &QPushButton::clicked, this, [this] { runDownload(StartMode::Jump); });
    connect(c.command4, &QPushButton::clicked, this, [this] {
        state_.cancelRequested = true;
        controls_.command4->setEnabled(false);
    });
    connect(c.command3, &QPushButton::clicked, this, &QWidget::close);
    connect(c.exitMenu, &QAction::triggered, this, &QWidget::close);
    connect(c.portsMenu, &QAction::triggered, this, &MainWindow::showPortSetup);
    connect(c.command5, &QPushButton::clicked, this, &MainWindow::showAbout);
    connect(c.infoMenu, &QAction::triggered, this, &MainWindow::showAbout);
    connect(&timer2_, &QTimer::timeout, this, [this] {
        if (about_->isVisible()) about_->accept();
    });
    connect(&timer3_, &QTimer::timeout, this, [this] {
        controls_.label14->setText(QString::number(state_.linesRemaining));
        progress_.refresh();
    });
}

void MainWindow::connectBrowseButtons() {
    auto browseInto = [this](QPushButton* button, FileNameField* field,
                             const FileRequest& request) {
        connect(button, &QPushButton::clicked, this, [this, field, request = &request] {
            if (const auto name = browseDialog_->chooseToOpen(*request)) field->setText(*name);
        });
    };
    browseInto(controls_.command1, controls_.text1, requests::applicationFile);
    browseInto(controls_.command7, controls_.text11, requests::eepromFile);
    browseInto(controls_.command100, controls_.text100, requests::controlPackageFile);
}

void MainWindow::connectSettingsCommands() {
    connect(controls_.openMenu, &QAction::triggered, this, [this] {
        if (const auto name = browseDialog_->chooseToOpen(requests::openSettings))
            loadSettings(*name);
    });
    connect(controls_.saveMenu, &QAction::triggered, this, [this] {
        if (const auto name = browseDialog_->chooseToSave(requests::saveSettings))
            saveSettings(*name);
    });
    connect(controls_.defaultMenu, &QAction::triggered, this, &MainWindow::resetDefaults);
}

Answer MainWindow::tell(const Message& message) {
    return options_.showMessage ? options_.showMessage(message) : showMessageBox(this, message);
}

// Enter clicks the button that has the focus, or else the default (jump)
// button while it is there; Esc clicks Cancel while it can be clicked.
void MainWindow::keyPressEvent(QKeyEvent* event) {
    auto usable = [this](QPushButton* button) {
        return button && button->isVisibleTo(this) && button->isEnabled();
    };
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); usable(focused))
            focused->click();
        else if (usable(controls_.command2))
            controls_.command2->click();
        return;
    case Qt::Key_Escape:
        if (usable(controls_.command4)) controls_.command4->click();
        return;
    default:
        QMainWindow::keyPressEvent(event);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (state_.downloadRunning) {
        // The download stops at its next wait and closes the window again.
        closing_ = true;
        event->ignore();
        return;
    }
    unload();
    event->accept();
}

void MainWindow::unload() {
    if (unloaded_) return;
    unloaded_ = true;
    try {
        if (link_.isOpen()) link_.close();
    } catch (const SerialLinkError&) {
        // The program is ending; a port that will not close is let go anyway.
    }
    QDir().mkpath(QFileInfo(options_.settingsFile).absolutePath());
    saveSettings(options_.settingsFile);
}

} // namespace korvel
