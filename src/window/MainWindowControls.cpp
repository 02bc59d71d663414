#include "MainWindowControls.h"

#include "ClearBeneath.h"
#include "FileNameField.h"
#include "FitToText.h"
#include "LineSettings.h"
#include "ProgramInfo.h"
#include "SettingsValues.h"
#include "WindowFonts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <vector>

namespace korvel {

namespace {

// Places are pixels at 96 dpi, as the window was drawn; the client area is
// sized to hold the lowest and rightmost controls with the same margin.
constexpr int clientWidth = 711;
constexpr int clientHeight = 257;

// The window's texts were fitted to an 8-point sans serif at 96 dpi.
constexpr int fontPixelSize = 11;

template <typename Control>
Control* place(Control* control, const char* name, int x, int y, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(x, y, width, height);
    return control;
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& title, int x, int y, int width,
                 int height) {
    return place(new QGroupBox(title, parent), name, x, y, width, height);
}

QLabel* label(QWidget* parent, const char* name, const QString& text, int x, int y, int width,
              int height) {
    return place(new QLabel(text, parent), name, x, y, width, height);
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, int x, int y, int width,
                    int height) {
    return place(new QPushButton(text, parent), name, x, y, width, height);
}

// Text to the left of the box.
QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, int x, int y, int width,
                    int height) {
    auto* box = place(new QCheckBox(text, parent), name, x, y, width, height);
    box->setLayoutDirection(Qt::RightToLeft);
    return box;
}

FileNameField* field(QWidget* parent, const char* name, FileNameField::OnFocus onFocus, int x,
                     int y, int width, int height) {
    return place(new FileNameField(onFocus, parent), name, x, y, width, height);
}

QComboBox* list(QWidget* parent, const char* name, const QStringList& entries, int x, int y,
                int width, int height) {
    auto* combo = place(new QComboBox(parent), name, x, y, width, height);
    combo->setEditable(false);
    combo->addItems(entries);
    return combo;
}

QStringList portEntries() {
    QStringList entries;
    for (int number = 1; number <= SettingsValues::portListSize; ++number)
        entries << QStringLiteral("Com %1").arg(number);
    return entries;
}

QStringList speedEntries() {
    static_assert(lineSpeeds.size() == SettingsValues::speedListSize);
    QStringList entries;
    for (const int speed : lineSpeeds)
        entries << QString::number(speed);
    return entries;
}

QAction* menuItem(QWidget* owner, const char* name, const QString& text) {
    auto* action = new QAction(text, owner);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

// Present for the hidden settings commands, but neither shown nor reachable by
// its shortcut: an invisible action ignores its shortcut.
QAction* hiddenMenuItem(QWidget* owner, const char* name, const QString& text,
                        const QKeySequence& shortcut = {}) {
    auto* action = menuItem(owner, name, text);
    action->setShortcut(shortcut);
    action->setVisible(false);
    return action;
}

void buildMenuBar(QMainWindow* window, MainWindowControls& c) {
    QMenuBar* bar = window->menuBar();
    QMenu* fileMenu = bar->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("FileMenu"));
    c.openMenu = hiddenMenuItem(window, "OpenMenu", QStringLiteral("&Open"), QKeySequence::Open);
    c.saveMenu = hiddenMenuItem(window, "SaveMenu", QStringLiteral("&Save"), QKeySequence::Save);
    c.portsMenu = menuItem(window, "PortsMenu", QStringLiteral("&Ports..."));
    c.hexCheckMenu = menuItem(window, "HexCheckMenu", QStringLiteral("Check &HEX Files First"));
    c.hexCheckMenu->setCheckable(true);
    c.hexCheckMenu->setChecked(true);
    c.exitMenu = menuItem(window, "ExitMenu", QStringLiteral("E&xit"));
    fileMenu->addActions({c.openMenu, c.saveMenu, c.portsMenu, c.hexCheckMenu});
    fileMenu->addSeparator();
    fileMenu->addAction(c.exitMenu);

    // Kept off the menu bar, which would register its access key even while
    // it is hidden, taking Alt+D from the jump button and triggering the item.
    c.defaultMenu = hiddenMenuItem(window, "DefaultMenu", QStringLiteral("&Default All Settings"));
    window->addAction(c.defaultMenu);
    c.infoMenu = menuItem(window, "InfoMenu", QStringLiteral("&Info"));
    bar->addAction(c.infoMenu);
}

void buildConnectionFrame(QWidget* client, MainWindowControls& c) {
    c.frame1 = frame(client, "Frame1", QStringLiteral("Connection"), 24, 8, 129, 137);
    c.label4 = label(c.frame1, "Label4", QStringLiteral("Com Port Selection:"), 8, 24, 107, 17);
    c.combo1 = list(c.frame1, "Combo1", portEntries(), 8, 40, 97, 21);
    c.label5 = label(c.frame1, "Label5", QStringLiteral("Baud Rate Selection:"), 8, 72, 107, 17);
    c.combo2 = list(c.frame1, "Combo2", speedEntries(), 8, 88, 105, 21);
    c.combo2->setCurrentIndex(defaultSpeedPosition);
    c.label5->hide();
    c.combo2->hide();
}

void buildFileFrame(QWidget* client, MainWindowControls& c) {
    using OnFocus = FileNameField::OnFocus;
    c.frame4 = frame(client, "Frame4", QString(), 168, 16, 529, 193);
    c.flashCheck =
        checkBox(c.frame4, "FlashCheck", QStringLiteral("Application Code"), 8, 64, 105, 17);
    c.text1 = field(c.frame4, "Text1", OnFocus::SelectAll, 128, 64, 321, 19);
    c.command1 = button(c.frame4, "Command1", QStringLiteral("&Browse"), 464, 64, 49, 21);
    c.eepromCheck =
        checkBox(c.frame4, "EepromCheck", QStringLiteral("EEPROM Code"), 8, 96, 105, 17);
    c.text11 = field(c.frame4, "Text11", OnFocus::SelectAll, 128, 96, 321, 19);
    c.command7 = button(c.frame4, "Command7", QStringLiteral("B&rowse"), 464, 96, 49, 21);

    // Both start buttons share one place; the jump button, created last, lies
    // on top at start-up as the default button.
    c.command6 = button(c.frame4, "Command6", QStringLiteral("&Wait for Bootloader then Download"),
                        168, 136, 193, 33);
    c.command6->setToolTip(QStringLiteral(
        "Wait for the Bootloader Active Character before continuing with the download."));
    c.command2 = button(c.frame4, "Command2", QStringLiteral("Jump to Bootloader then &Download"),
                        168, 136, 193, 33);
    c.command2->setToolTip(
        QStringLiteral("Send the Jump to Bootloader Command to the target and wait for "
                       "Bootloader Active Character before continuing."));
    c.command2->setDefault(true);
    c.command4 = button(c.frame4, "Command4", QStringLiteral("Cancel"), 208, 136, 121, 33);
    c.command4->hide();

    // Progress of the file being sent, in the free band below the start
    // buttons, shown and hidden with the count label.
    c.progressBar1 = place(new QProgressBar(c.frame4), "ProgressBar1", 8, 172, 249, 17);
    c.progressBar1->setTextVisible(false);
    c.label17 = label(c.frame4, "Label17", QString(), 264, 172, 249, 17);
    c.progressBar1->hide();
    c.label17->hide();
    passDropsToDisabledFields(c.frame4);
}

// The control package row lies over the top band of the file frame, so it is
// created after the frame to be drawn above it.
void buildControlPackageRow(QWidget* client, MainWindowControls& c) {
    c.controlCheck =
        checkBox(client, "ControlCheck", QStringLiteral("Control Package"), 176, 48, 105, 17);
    c.text100 = field(client, "Text100", FileNameField::OnFocus::KeepSelection, 296, 48, 321, 19);
    c.command100 = button(client, "Command100", QStringLiteral("&Browse"), 632, 48, 49, 21);
}

void buildStatusFrame(QWidget* client, MainWindowControls& c) {
    c.frame5 = frame(client, "Frame5", QString(), 24, 208, 529, 41);
    c.label3 = label(c.frame5, "Label3", QStringLiteral("Status:"), 8, 11, 33, 17);
    c.label2 = label(c.frame5, "Label2", QStringLiteral("Idle"), 48, 11, 457, 17);
    c.label14 = label(c.frame5, "Label14", QString(), 240, 11, 73, 17);
    c.label16 = label(c.frame5, "Label16", QStringLiteral("Label16"), 360, 11, 153, 17);
    c.label14->hide();
    c.label16->hide();
    // The count and the version lie over the status line: they hide the part of
    // a long status text beneath them instead of being drawn into it.
    keepClearBeneath(c.label2, {c.label14, c.label16});
}

} // namespace

MainWindowControls buildMainWindowControls(QMainWindow* window) {
    MainWindowControls c;
    c.window = window;
    window->setFont(windowFont(QStringLiteral("MS Sans Serif"), fontPixelSize));
    window->setWindowTitle(program::title);

    auto* client = new QWidget(window);
    client->setObjectName(QStringLiteral("Client"));
    client->setFixedSize(clientWidth, clientHeight);
    window->setCentralWidget(client);

    buildMenuBar(window, c);
    buildConnectionFrame(client, c);
    buildFileFrame(client, c);
    buildControlPackageRow(client, c);
    buildStatusFrame(client, c);
    c.command5 = button(client, "Command5", QStringLiteral("Info"), 568, 216, 57, 33);
    c.command3 = button(client, "Command3", QStringLiteral("E&xit"), 640, 216, 57, 33);
    c.controlCheck->setChecked(true);
    fitToTexts(client);

    window->layout()->setSizeConstraint(QLayout::SetFixedSize);
    return c;
}

void connectContentBoxRules(const MainWindowControls& c) {
    auto untickWhenTicked = [](QCheckBox* box, std::initializer_list<QCheckBox*> excluded) {
        QObject::connect(box, &QCheckBox::toggled, box,
                         [excluded = std::vector(excluded)](bool ticked) {
                             if (!ticked) return;
                             for (QCheckBox* other : excluded)
                                 other->setChecked(false);
                         });
    };
    untickWhenTicked(c.flashCheck, {c.controlCheck});
    untickWhenTicked(c.eepromCheck, {c.controlCheck});
    untickWhenTicked(c.controlCheck, {c.flashCheck, c.eepromCheck});
}

} // namespace korvel
