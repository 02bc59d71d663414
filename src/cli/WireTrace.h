#pragma once

#include "OutputWriter.h"
#include "SerialLink.h"

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace korvel::cli {

enum class Direction { Sent, Received };

// One chunk as a trace line, without its end:
// "1.234567 /dev/ttyUSB0 TX 3A 31 30 |:10|", a verdict's meaning in brackets after it;
// the port's control bytes and bytes from 0x80 escaped as in the JSON report.
std::string traceLine(double seconds, std::string_view port, Direction direction,
                      std::string_view bytes);

// The trace every board writes into: each chunk becomes a line the moment it
// is recorded, its time taken in turn, so that the trace is in time order.
class TraceFile {
public:
    TraceFile(std::chrono::steady_clock::time_point start, OutputWriter& writer)
        : start_(start), writer_(writer) {}
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    void record(std::string_view port, Direction direction, std::string_view bytes);

private:
    std::chrono::steady_clock::time_point start_;
    OutputWriter& writer_;
    std::mutex mutex_;
};

// A serial link that records every byte it carries into the trace, and
// otherwise is the link it wraps.
class TracedLink : public SerialLink {
public:
    TracedLink(SerialLink& link, TraceFile& trace, std::string port)
        : link_(link), trace_(trace), port_(std::move(port)) {}

    bool isOpen() const override { return link_.isOpen(); }
    void open() override { link_.open(); }
    void close() override { link_.close(); }
    void setPortNumber(int number) override { link_.setPortNumber(number); }
    void setLineSettings(const std::string& text) override { link_.setLineSettings(text); }
    void setXonXoff() override { link_.setXonXoff(); }
    std::size_t bytesWaiting() override { return link_.bytesWaiting(); }
    std::string read() override;
    void write(std::string_view bytes) override;
    void waitForInput(std::chrono::nanoseconds maxWait) override { link_.waitForInput(maxWait); }
    void setResetLines(ResetLines lines, bool asserted) override {
        link_.setResetLines(lines, asserted);
    }

private:
    SerialLink& link_;
    TraceFile& trace_;
    std::string port_;
};

} // namespace korvel::cli
