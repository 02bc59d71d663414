#include "QtSerialLink.h"

#include "DevicePath.h"
#include "DirectWrite.h"
#include "ModemLines.h"
#include "OpenProblemCheck.h"
#include "SerialLineSettings.h"

#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <limits>

namespace korvel {

namespace {

// Longest time a write may make no progress before the line counts as broken
// (a peer holding XOFF for ever, a stalled driver).
constexpr int writeStallMs = 5000;

int roundUpToMs(std::chrono::nanoseconds wait) {
    if (wait <= std::chrono::nanoseconds::zero()) return 0;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    return static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max()));
}

} // namespace

QtSerialLink::QtSerialLink(PortResolver resolver)
    : QtSerialLink(DeviceResolver([resolver = std::move(resolver)](int number) {
          return QFile::encodeName(resolver(number)).toStdString();
      })) {}

QtSerialLink::QtSerialLink(DeviceResolver resolver) : resolver_(std::move(resolver)) {
    QObject::connect(&port_, &QSerialPort::errorOccurred,
                     [this](QSerialPort::SerialPortError error) { onPortError(error); });
}

QtSerialLink::~QtSerialLink() {
    QObject::disconnect(&port_, nullptr, nullptr, nullptr);
    lowLatency_.reset();
    if (port_.isOpen()) port_.close();
}

bool QtSerialLink::isOpen() const {
    return port_.isOpen() && !failed_; // a failed port only waits to be closed
}

void QtSerialLink::open() {
    if (failed_) close();
    if (port_.isOpen()) throw SerialLinkError("the port is already open");
    lastOpenProblem_ = OpenProblem::None;
    lastErrorText_.clear();
    failed_ = false;

    // The device's name keeps its bytes up to the system, as file names do.
    portName_ = portNumber_ >= 1 && portNumber_ <= 8 ? resolver_(portNumber_) : std::string();
    const std::string device = devicePath(portName_);
    if (device.empty())
        failOpen(OpenProblem::NotFound,
                 QStringLiteral("no device is set for port number %1").arg(portNumber_));

    lock_.emplace(device);
    if (!lock_->held()) {
        const auto problem = classifyLockFailure(lock_->error());
        const QString reason = lock_->reason();
        lock_.reset();
        failOpen(problem, reason);
    }

    const auto name = serialPortName(device);
    if (!name) {
        lock_.reset();
        failOpen(OpenProblem::Other,
                 QStringLiteral("the serial library cannot open a device by this name"));
    }
    port_.setPortName(*name);
    port_.clearError();
    opening_ = true;
    const bool opened = port_.open(QIODevice::ReadWrite);
    opening_ = false;
    if (!opened) {
        lock_.reset();
        failOpen(classifyOpenFailure(device, port_.error()), port_.errorString());
    }
    directWrites_ = writesWithoutBlocking(port_.handle());
    lowLatency_.emplace(port_.handle());
}

void QtSerialLink::failOpen(OpenProblem problem, const QString& reason) {
    lastOpenProblem_ = problem;
    lastErrorText_ = reason;
    throw SerialLinkError(reason.toStdString(), problem);
}

void QtSerialLink::close() {
    lowLatency_.reset(); // its flags go back before the device closes
    if (port_.isOpen()) port_.close();
    lock_.reset();
}

void QtSerialLink::setPortNumber(int number) {
    portNumber_ = number;
}

void QtSerialLink::setLineSettings(const std::string& text) {
    const auto settings = parseSerialLineSettings(text);
    if (!settings) throw SerialLinkError("invalid line settings: " + text);
    // Before the port opens these only record the values; open applies them.
    if (!port_.setBaudRate(settings->baudRate) || !port_.setParity(settings->parity) ||
        !port_.setDataBits(settings->dataBits) || !port_.setStopBits(settings->stopBits))
        throw SerialLinkError("the port refused the line settings " + text);
}

void QtSerialLink::setXonXoff() {
    if (!port_.setFlowControl(QSerialPort::SoftwareControl))
        throw SerialLinkError("the port refused XON/XOFF flow control");
}

std::size_t QtSerialLink::bytesWaiting() {
    requireUsable();
    return static_cast<std::size_t>(port_.bytesAvailable());
}

std::string QtSerialLink::read() {
    requireUsable();
    const QByteArray bytes = port_.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void QtSerialLink::write(std::string_view bytes) {
    requireUsable();
    // Straight to the device while nothing waits in QSerialPort's queue: its own
    // path adds a poll and posted events to every line, a good part of a line's
    // turnaround. Whatever the device does not take now goes the queued way.
    if (directWrites_ && port_.bytesToWrite() == 0)
        bytes.remove_prefix(writeWhatFits(port_.handle(), bytes));
    if (bytes.empty()) return;
    const auto size = static_cast<qint64>(bytes.size());
    qint64 queued = 0;
    while (queued < size) {
        const qint64 n = port_.write(bytes.data() + queued, size - queued);
        requireUsable();
        if (n < 0) throw SerialLinkError("write failed: " + port_.errorString().toStdString());
        queued += n;
    }
    // QSerialPort only queues; push the bytes out now, so that a line that takes
    // nothing fails here rather than somewhere later.
    while (port_.bytesToWrite() > 0) {
        const bool progressed = port_.waitForBytesWritten(writeStallMs);
        requireUsable();
        if (!progressed) throw SerialLinkError("the port accepts no more data");
    }
}

void QtSerialLink::waitForInput(std::chrono::nanoseconds maxWait) {
    requireUsable();
    if (port_.bytesAvailable() > 0) return;
    port_.waitForReadyRead(roundUpToMs(maxWait));
    requireUsable();
}

void QtSerialLink::setResetLines(ResetLines lines, bool asserted) {
    requireUsable();
    switch (setModemLines(port_.handle(), lines, asserted)) {
    case ModemLinesSet::Done:
        return;
    case ModemLinesSet::NoSuchLines:
        throw NoResetLinesError(portName_);
    case ModemLinesSet::Failed:
        break;
    }
    throw SerialLinkError("the port's DTR/RTS lines could not be set: " + modemLinesFailure());
}

void QtSerialLink::onPortError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) return;
    if (opening_ || failed_ || !port_.isOpen()) return;
    failed_ = true;
    lastErrorText_ = port_.errorString();
    lowLatency_.reset();
    lock_.reset(); // given back at once: another program may take the device now
    // The port itself is closed once QSerialPort has come back from telling
    // the error: closing it within its own signal frees what its Windows form
    // still uses. Dropped with port_; after a new open() it is no longer failed.
    QMetaObject::invokeMethod(
        &port_,
        [this] {
            if (failed_) close();
        },
        Qt::QueuedConnection);
}

void QtSerialLink::requireUsable() const {
    if (failed_) throw SerialLinkError("serial line failed: " + lastErrorText_.toStdString());
    if (!port_.isOpen()) throw SerialLinkError("the port is not open");
}

} // namespace korvel
