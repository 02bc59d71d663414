#include "PortList.h"

#include "PortDetection.h"

namespace korvel::cli {

std::string portListText() {
    std::string text;
    for (const DetectedPort& port : detectSerialPorts()) {
        QString line = port.systemPath;
        if (const QString details = portDetails(port); !details.isEmpty()) line += "  " + details;
        text += line.toStdString() + "\n";
    }
    if (text.empty()) text = "No serial ports found.\n";
    text += "Pseudo-terminals (such as korvel-sim's) are not listed: give their path to --port.\n";
    return text;
}

} // namespace korvel::cli
