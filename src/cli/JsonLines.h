#pragma once

#include "OutputWriter.h"

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

namespace korvel::cli {

// A JSON string holding 8-bit text: every byte is one character of the
// string, bytes from 0x80 up escaped as \u0080..\u00FF (their Latin-1 value),
// so that a reader gets the very bytes back by encoding the string as Latin-1,
// whatever they were (file names need not be UTF-8).
std::string jsonString(std::string_view bytes);
// The same without the quotes, for text that must stay on one line of ASCII
// elsewhere (a port name in the trace).
std::string jsonEscaped(std::string_view bytes);

// A number with a point, whatever the locale: "12.345".
std::string decimal(double value, int decimals);

// Seconds since `start`, as both reports give it.
double secondsSince(std::chrono::steady_clock::time_point start);

// Standard output as JSON Lines: one object per event, handed whole to the
// writer from any thread, each with its event name, port and the time it happened.
class JsonLines {
public:
    JsonLines(std::chrono::steady_clock::time_point start, OutputWriter& writer)
        : start_(start), writer_(writer) {}

    // `fields` are further members, each starting with a comma.
    void write(std::string_view event, std::string_view port, const std::string& fields);
    // The summary: no port.
    void writeSummary(const std::string& fields);

private:
    std::chrono::steady_clock::time_point start_;
    OutputWriter& writer_;
    std::mutex mutex_;
};

} // namespace korvel::cli
