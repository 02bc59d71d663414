#include "PortList.h"

#include <QSerialPortInfo>

namespace korvel::cli {

std::string portListText() {
    std::string text;
    for (const QSerialPortInfo& port : QSerialPortInfo::availablePorts()) {
        QString line = port.systemLocation();
        QStringList details;
        if (!port.description().isEmpty()) details << port.description();
        if (!port.manufacturer().isEmpty()) details << port.manufacturer();
        if (!port.serialNumber().isEmpty()) details << "serial " + port.serialNumber();
        if (!details.isEmpty()) line += "  " + details.join(QStringLiteral(", "));
        text += line.toStdString() + "\n";
    }
    if (text.empty()) text = "No serial ports found.\n";
    text += "Pseudo-terminals (such as korvel-sim's) are not listed: give their path to --port.\n";
    return text;
}

} // namespace korvel::cli
