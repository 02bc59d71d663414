#pragma once

#include "LowLatencyMode.h"
#include "PortLock.h"
#include "SerialLink.h"

#include <QSerialPort>
#include <QString>
#include <functional>
#include <optional>

namespace korvel {

// The serial line on a real port (or a pseudo-terminal). The first error of an
// open port closes it: QSerialPort would otherwise report a vanished device
// thousands of times a second. Every later operation on the line then fails
// until the port is opened again.
class QtSerialLink : public SerialLink {
public:
    // Maps the download's port number (1..8) to a device path or name; an
    // empty result means the number names no device. The name comes as the
    // system's bytes (a command line's), or as text (the port map's).
    using DeviceResolver = std::function<std::string(int portNumber)>;
    using PortResolver = std::function<QString(int portNumber)>;
    using OpenProblem = korvel::OpenProblem;

    explicit QtSerialLink(DeviceResolver resolver);
    explicit QtSerialLink(PortResolver resolver);
    ~QtSerialLink() override;
    QtSerialLink(const QtSerialLink&) = delete;
    QtSerialLink& operator=(const QtSerialLink&) = delete;

    bool isOpen() const override;
    void open() override;
    void close() override;
    void setPortNumber(int number) override;
    void setLineSettings(const std::string& text) override;
    void setXonXoff() override;
    std::size_t bytesWaiting() override;
    std::string read() override;
    void write(std::string_view bytes) override;
    void waitForInput(std::chrono::nanoseconds maxWait) override;
    void setResetLines(ResetLines lines, bool asserted) override;

    OpenProblem lastOpenProblem() const { return lastOpenProblem_; }
    QString lastErrorText() const { return lastErrorText_; } // the system's reason

private:
    void onPortError(QSerialPort::SerialPortError error);
    void requireUsable() const;
    [[noreturn]] void failOpen(OpenProblem problem, const QString& reason);

    DeviceResolver resolver_;
    QSerialPort port_;
    std::optional<PortLock> lock_;             // held exactly while the port is open
    std::optional<LowLatencyMode> lowLatency_; // ends before the port closes
    int portNumber_ = 0;
    std::string portName_; // as the resolver gave it, for messages
    bool opening_ = false;
    bool failed_ = false;       // an error closed the port; cleared by the next open
    bool directWrites_ = false; // the open device never blocks a write
    OpenProblem lastOpenProblem_ = OpenProblem::None;
    QString lastErrorText_;
};

} // namespace korvel
