#pragma once

#include "DownloadResult.h"
#include "DownloadState.h"
#include "DownloadView.h"
#include "JsonLines.h"

#include <optional>
#include <string>

namespace korvel::cli {

// The names the JSON report gives an end.
std::string outcomeName(Outcome outcome);
std::optional<std::string> reasonName(EndReason reason); // none for EndReason::None

// One target's events in the JSON report; says nothing without --json.
class TargetReport {
public:
    TargetReport(JsonLines* json, std::string port) : json_(json), port_(std::move(port)) {}

    void status(const std::string& text);
    void version(const std::string& text);
    void progress(FileKind file, int sent, int total);
    void message(const Message& message, std::optional<Answer> answer = std::nullopt);
    void result(const DownloadResult& result, double seconds);

private:
    void write(const char* event, const std::string& fields);

    JsonLines* json_;
    std::string port_;
};

} // namespace korvel::cli
