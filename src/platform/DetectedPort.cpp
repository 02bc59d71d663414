#include "DetectedPort.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <tuple>

namespace korvel {

namespace {

// "/dev/ttyS10" splits into "/dev/ttyS" and 10; a path without a trailing
// number has -1, so it comes before the numbered ones of its stem.
std::pair<QString, long long> stemAndNumber(const QString& path) {
    qsizetype digits = path.size();
    while (digits > 0 && path[digits - 1].isDigit())
        --digits;
    bool ok = false;
    const long long number = path.mid(digits).toLongLong(&ok);
    return {path.left(digits), ok ? number : -1};
}

bool naturalLess(const QString& a, const QString& b) {
    const auto [stemA, numberA] = stemAndNumber(a);
    const auto [stemB, numberB] = stemAndNumber(b);
    return std::tie(stemA, numberA, a) < std::tie(stemB, numberB, b);
}

// USB adapters without a by-id name come after those with one.
auto orderKey(const DetectedPort& port) {
    return std::tuple(!port.usb, port.usb ? port.byIdPath.isEmpty() : false,
                      port.usb ? QFileInfo(port.byIdPath).fileName() : QString());
}

} // namespace

std::vector<DetectedPort> inDefaultOrder(std::vector<DetectedPort> ports) {
    std::stable_sort(ports.begin(), ports.end(), [](const DetectedPort& a, const DetectedPort& b) {
        const auto keyA = orderKey(a);
        const auto keyB = orderKey(b);
        if (keyA != keyB) return keyA < keyB;
        return naturalLess(a.systemPath, b.systemPath);
    });
    return ports;
}

QString portDetails(const DetectedPort& port) {
    QStringList details;
    if (!port.description.isEmpty()) details << port.description;
    if (!port.manufacturer.isEmpty() && port.manufacturer != port.description)
        details << port.manufacturer;
    if (!port.serialNumber.isEmpty()) details << QStringLiteral("serial ") + port.serialNumber;
    return details.join(QStringLiteral(", "));
}

QString withDetails(const QString& path, const DetectedPort& port) {
    const QString details = portDetails(port);
    return details.isEmpty() ? path : path + QStringLiteral(" (") + details + QLatin1Char(')');
}

} // namespace korvel
