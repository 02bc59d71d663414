#pragma once

#include <QString>
#include <vector>

namespace korvel {

// A serial port this machine offers, as the system describes it.
struct DetectedPort {
    QString systemPath;   // /dev/ttyUSB0
    QString byIdPath;     // /dev/serial/by-id/usb-...; empty when the system gives none
    QString description;  // "FT232R USB UART"
    QString manufacturer; // "FTDI"
    QString serialNumber;
    bool usb = false;

    bool operator==(const DetectedPort&) const = default;
};

// The order in which entries the port map does not name take the detected
// ports: USB adapters first, by their by-id name (which stays the same from one
// plug-in to the next, unlike ttyUSB numbers), then the others by system path,
// numbers compared as numbers (ttyS2 before ttyS10).
std::vector<DetectedPort> inDefaultOrder(std::vector<DetectedPort> ports);

// "FT232R USB UART, FTDI, serial A123": what the system tells about the port;
// empty when it tells nothing.
QString portDetails(const DetectedPort& port);

// `path` (the port's system or by-id path), followed by the port's details in
// brackets where there are any.
QString withDetails(const QString& path, const DetectedPort& port);

} // namespace korvel
