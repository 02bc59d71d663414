#pragma once

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;

namespace korvel {

class FileNameField;

// The main window's controls, under the names the rest of the window uses.
struct MainWindowControls {
    QMainWindow* window = nullptr;

    QGroupBox* frame1 = nullptr; // "Connection"
    QLabel* label4 = nullptr;
    QComboBox* combo1 = nullptr; // port list
    QLabel* label5 = nullptr;
    QComboBox* combo2 = nullptr; // speed list

    QGroupBox* frame4 = nullptr; // file rows and start buttons
    QCheckBox* flashCheck = nullptr;
    FileNameField* text1 = nullptr; // application file
    QPushButton* command1 = nullptr;
    QCheckBox* eepromCheck = nullptr;
    FileNameField* text11 = nullptr; // EEPROM file
    QPushButton* command7 = nullptr;
    QPushButton* command6 = nullptr; // wait for the bootloader, then download
    QPushButton* command2 = nullptr; // jump to the bootloader, then download
    QPushButton* command4 = nullptr; // Cancel
    QProgressBar* progressBar1 = nullptr; // the file's lines sent, with the count label
    QLabel* label17 = nullptr;            // rate and time left, with the count label

    QCheckBox* controlCheck = nullptr;
    FileNameField* text100 = nullptr; // control package file
    QPushButton* command100 = nullptr;

    QGroupBox* frame5 = nullptr; // status
    QLabel* label3 = nullptr;
    QLabel* label2 = nullptr;  // status line
    QLabel* label14 = nullptr; // lines remaining
    QLabel* label16 = nullptr; // bootloader version

    QPushButton* command5 = nullptr; // Info
    QPushButton* command3 = nullptr; // Exit

    QAction* openMenu = nullptr;
    QAction* saveMenu = nullptr;
    QAction* portsMenu = nullptr; // File > Ports: the Port Setup dialog
    QAction* hexCheckMenu = nullptr; // File > Check HEX Files: checkable, on by default
    QAction* exitMenu = nullptr;
    QAction* defaultMenu = nullptr;
    QAction* infoMenu = nullptr;
};

// Creates every control at its place, with its texts and its start-up state,
// and the menu bar; `window` gets a fixed size that holds them.
MainWindowControls buildMainWindowControls(QMainWindow* window);

// Ticking one kind of content unticks the kind it excludes. The rules run on
// every change of a box, whether the user or the program made it.
void connectContentBoxRules(const MainWindowControls& controls);

} // namespace korvel
