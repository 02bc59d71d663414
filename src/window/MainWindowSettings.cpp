// The window's side of the settings file: what it loads, saves and resets.
#include "AtomicFile.h"
#include "FileNameField.h"
#include "LineSettings.h"
#include "MainWindow.h"
#include "SettingsFile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace korvel {

namespace {

// Qt's names are Unicode; the system's are wide on Windows and bytes elsewhere.
std::filesystem::path filePath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

Message settingsMessage(const std::string& text) {
    return Message{text, programTitle, Buttons::Ok, Icon::Exclamation};
}

} // namespace

// The control package field is left alone: it belongs to the package chosen,
// not to the settings.
void MainWindow::resetDefaults() {
    controls_.combo1->setCurrentIndex(0);
    controls_.combo2->setCurrentIndex(defaultSpeedPosition);
    controls_.text1->clear();
    state_.markers = MarkerSet{};
    controls_.text11->clear();
    controls_.eepromCheck->setChecked(false);
    controls_.flashCheck->setChecked(false);
    controls_.controlCheck->setChecked(true);
    controls_.hexCheckMenu->setChecked(true);
}

void MainWindow::loadStartUpSettings() {
    const QString& file = options_.settingsFile;
    removeLeftoverTemporaryFiles(filePath(file));
    if (QFileInfo(file).absoluteDir().exists())
        loadSettings(file);
    else
        resetDefaults();
    settingsLoaded_ = true;
}

void MainWindow::loadSettings(const QString& path) {
    const SettingsLoad load = loadSettingsFile(filePath(path));
    if (load.result == SettingsLoad::Result::NotFound) tell(settingsMessage(load.message));
    resetDefaults();
    if (load.result == SettingsLoad::Result::Unreadable) {
        tell(settingsMessage(load.message));
        return;
    }
    if (load.result == SettingsLoad::Result::Loaded) applySettings(load.values);
}

void MainWindow::saveSettings(const QString& path) {
    if (const auto problem = saveSettingsFile(filePath(path), currentSettings()))
        tell(settingsMessage(*problem));
}

void MainWindow::applySettings(const SettingsValues& values) {
    controls_.combo1->setCurrentIndex(values.portPosition);
    controls_.combo2->setCurrentIndex(values.speedPosition);
    controls_.text1->setBytes(values.applicationFile);
    controls_.text11->setBytes(values.eepromFile);
    controls_.text100->setBytes(values.controlPackageFile);
    controls_.hexCheckMenu->setChecked(values.checkHexFiles);
}

SettingsValues MainWindow::currentSettings() const {
    SettingsValues values;
    values.portPosition = controls_.combo1->currentIndex();
    values.speedPosition = controls_.combo2->currentIndex();
    values.applicationFile = controls_.text1->bytes();
    values.eepromFile = controls_.text11->bytes();
    values.controlPackageFile = controls_.text100->bytes();
    values.checkHexFiles = controls_.hexCheckMenu->isChecked();
    return values;
}

} // namespace korvel
