#include "PortList.h"

#include "JsonLines.h"
#include "PortNaming.h"

#include <QFile>

namespace korvel::cli {

namespace {

// Paths as the system's bytes, other texts as UTF-8; both as JSON strings of bytes.
std::string jsonPathOrNull(const QString& path) {
    return path.isEmpty() ? "null" : jsonString(QFile::encodeName(path).toStdString());
}

std::string jsonTextOrNull(const QString& text) {
    return text.isEmpty() ? "null" : jsonString(text.toUtf8().toStdString());
}

} // namespace

std::string portListText(const std::vector<DetectedPort>& ports) {
    std::string text;
    for (const DetectedPort& port : ports) {
        QString line = port.systemPath;
        if (const QString details = portDetails(port); !details.isEmpty()) line += "  " + details;
        text += line.toStdString() + "\n";
    }
    if (text.empty()) text = "No serial ports found.\n";
    text += unlistedPortsHint;
    return text;
}

std::string portListJson(const std::vector<DetectedPort>& ports) {
    std::string lines;
    for (const DetectedPort& port : ports)
        lines += "{\"device\":" + jsonPathOrNull(port.systemPath) +
                 ",\"description\":" + jsonTextOrNull(port.description) +
                 ",\"maker\":" + jsonTextOrNull(port.manufacturer) +
                 ",\"serialNumber\":" + jsonTextOrNull(port.serialNumber) +
                 ",\"byIdPath\":" + jsonPathOrNull(port.byIdPath) + "}\n";
    return lines;
}

} // namespace korvel::cli
