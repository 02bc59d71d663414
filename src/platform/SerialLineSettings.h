#pragma once

#include <QSerialPort>
#include <optional>
#include <string_view>

namespace korvel {

// A line settings text such as "19200,n,8,1" in QSerialPort's terms.
struct SerialLineSettings {
    qint32 baudRate = 19200;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;

    bool operator==(const SerialLineSettings&) const = default;
};

// "rate,parity,data bits,stop bits": parity one of n e o m s (either case), data bits 5 to 8,
// stop bits 1, 1.5 or 2. Any positive rate is taken: the driver decides which it can do.
std::optional<SerialLineSettings> parseSerialLineSettings(std::string_view text);

} // namespace korvel
