// The window's side of the port map: what each entry of the port list opens,
// the Port Setup dialog, and why a port could not be opened.
#include "MainWindow.h"
#include "OpenFailureReason.h"
#include "PortSetupDialog.h"
#include "Texts.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QStringList>
#include <QTimer>

namespace korvel {

namespace {

const char* const portSetupAdvice = "File > Ports sets the device each entry opens.";

QString presentPortsText(const std::vector<DetectedPort>& ports) {
    if (ports.empty()) return QStringLiteral("No serial ports were found on this machine.");
    QStringList lines{QStringLiteral("Serial ports found on this machine:")};
    for (const DetectedPort& port : ports)
        lines << withDetails(port.systemPath, port);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void MainWindow::reloadPortMap() {
    portMap_ = PortMap::load(options_.portMapFile,
                             options_.detectPorts ? options_.detectPorts() : detectSerialPorts());
    showPortDevices();
}

// Port names mean nothing on Linux: the tooltip tells which device each opens.
void MainWindow::showPortDevices() {
    QStringList lines;
    for (int index = 0; index < controls_.combo1->count(); ++index) {
        const QString device = portMap_.describe(index + 1);
        controls_.combo1->setItemData(index, device, Qt::ToolTipRole);
        lines << controls_.combo1->itemText(index) + QStringLiteral(": ") + device;
    }
    controls_.combo1->setToolTip(lines.join(QLatin1Char('\n')));
}

// Said once, after the window is up: the window works on with the ports found,
// but the user must know that the entries do not open what the map names.
void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (portMapProblemTold_ || portMap_.notRead().isEmpty()) return;
    portMapProblemTold_ = true;
    QTimer::singleShot(0, this, &MainWindow::tellPortMapNotRead);
}

void MainWindow::tellPortMapNotRead() {
    const QString file = QDir::toNativeSeparators(options_.portMapFile);
    tell(Message{
        ("The port map " + file + " was not read: " + portMap_.notRead() + ".").toStdString(),
        windowTitle().toStdString(), Buttons::Ok, Icon::Exclamation,
        "Each entry of the port list opens the serial ports found, in their default "
        "order."});
}

void MainWindow::showPortSetup() {
    PortSetupDialog dialog(
        options_.portMapFile, options_.detectPorts, controls_.combo1->currentIndex() + 1,
        [this](const Message& m) { return tell(m); }, this);
    if (dialog.exec() == QDialog::Accepted) reloadPortMap();
}

// The message stays the download's own; below it the system's reason, and for
// a device that is not there, the ports that are.
Message MainWindow::withOpenFailureReason(Message message) const {
    const OpenProblem problem = link_.lastOpenProblem();
    if (message.text != texts::accessPortError || problem == OpenProblem::None) return message;
    const QString device = portMap_.deviceFor(controls_.combo1->currentIndex() + 1);
    QString reason = QString::fromStdString(openFailureReason(
        device.toStdString(), problem, link_.lastErrorText().toStdString(), portSetupAdvice));
    if (problem == OpenProblem::NotFound)
        reason += QStringLiteral("\n\n") + presentPortsText(portMap_.detectedPorts());
    message.informativeText = reason.toStdString();
    return message;
}

} // namespace korvel
