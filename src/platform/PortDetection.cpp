/*
 * Lists the serial ports Qt reports and pairs each with the /dev/serial/by-id link that resolves
 * to the same device. byIdNames builds a map from each link's resolved target to the link's own
 * path once per call; detectSerialPorts resolves each port's system location the same way and
 * looks it up, so differing spellings of one device's path still match. Ports keep
 * QSerialPortInfo's order, and a missing by-id folder leaves every byIdPath empty.
 */
#include "PortDetection.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <map>

namespace korvel {

namespace {

// udev names USB adapters after their maker, model and serial number here.
const QString byIdFolder = QStringLiteral("/dev/serial/by-id");

// The device each by-id link points to, by the device's real path.
std::map<QString, QString> byIdNames() {
    std::map<QString, QString> names;
    const QDir folder(byIdFolder);
    for (const QFileInfo& link :
         folder.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = link.canonicalFilePath();
        // canonicalFilePath is empty for a link whose target does not exist, so such links are
        // skipped; when two links reach one device, emplace keeps the first listed.
        if (!target.isEmpty()) names.emplace(target, link.absoluteFilePath());
    }
    return names;
}

bool looksLikeUsb(const QSerialPortInfo& info, const QString& byIdPath) {
    const QString name = info.portName();
    // With no by-id link the file name is empty, so only the kernel name's ttyUSB or ttyACM prefix
    // can mark the port as USB.
    return QFileInfo(byIdPath).fileName().startsWith(QLatin1String("usb-")) ||
           name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM"));
}

} // namespace

std::vector<DetectedPort> detectSerialPorts() {
    const auto byId = byIdNames();
    std::vector<DetectedPort> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        DetectedPort port;
        port.systemPath = info.systemLocation();
        const auto link = byId.find(QFileInfo(port.systemPath).canonicalFilePath());
        if (link != byId.end()) port.byIdPath = link->second;
        port.description = info.description();
        port.manufacturer = info.manufacturer();
        port.serialNumber = info.serialNumber();
        port.usb = looksLikeUsb(info, port.byIdPath);
        ports.push_back(port);
    }
    return ports;
}

} // namespace korvel
