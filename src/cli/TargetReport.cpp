#include "TargetReport.h"

namespace korvel::cli {

std::string outcomeName(Outcome outcome) {
    switch (outcome) {
    case Outcome::Succeeded:
        return "succeeded";
    case Outcome::VersionShown:
        return "version-read";
    case Outcome::Refused:
        return "refused";
    case Outcome::Stopped:
        return "stopped";
    case Outcome::Cancelled:
    case Outcome::Abandoned:
        return "cancelled";
    case Outcome::Failed:
    case Outcome::Ignored:
        break;
    }
    return "failed";
}

std::optional<std::string> reasonName(EndReason reason) {
    switch (reason) {
    case EndReason::None:
        return std::nullopt;
    case EndReason::PortMissing:
        return "port-missing";
    case EndReason::PortBusy:
        return "port-busy";
    case EndReason::PortForbidden:
        return "port-forbidden";
    case EndReason::PortError:
        return "port-error";
    case EndReason::NoResetLines:
        return "no-reset-lines";
    case EndReason::NoBootloader:
        return "no-bootloader";
    case EndReason::WrongBootloader:
        return "wrong-bootloader";
    case EndReason::NotPackageBootloader:
        return "not-package-bootloader";
    case EndReason::PackageMismatch:
        return "package-mismatch";
    case EndReason::EepromUnsupported:
        return "eeprom-unsupported";
    case EndReason::LineRejected:
        return "line-rejected";
    case EndReason::TargetLost:
        return "target-lost";
    case EndReason::TargetRestarted:
        return "target-restarted";
    case EndReason::NoEndMarker:
        return "no-end-marker";
    case EndReason::FileError:
        return "file-error";
    case EndReason::FlashFileWithoutData:
        return "flash-file-without-data";
    case EndReason::EndNotConfirmed:
        return "end-not-confirmed";
    case EndReason::DataFileUnreadable:
        return "data-file-unreadable";
    case EndReason::BadPackageFile:
        return "bad-package-file";
    case EndReason::BadHexFile:
        return "bad-hex-file";
    case EndReason::NothingSelected:
        return "nothing-selected";
    }
    return "port-error";
}

namespace {

template <typename T> std::string orNull(const std::optional<T>& value) {
    if (!value) return "null";
    if constexpr (std::is_same_v<T, std::string>)
        return jsonString(*value);
    else
        return std::to_string(*value);
}

} // namespace

void TargetReport::write(const char* event, const std::string& fields) {
    if (json_) json_->write(event, port_, fields);
}

void TargetReport::status(const std::string& text) {
    write("status", ",\"text\":" + jsonString(text));
}

void TargetReport::version(const std::string& text) {
    write("version", ",\"text\":" + jsonString(text));
}

void TargetReport::progress(FileKind file, int sent, int total) {
    write("progress",
          std::string(",\"file\":") + (file == FileKind::Eeprom ? "\"eeprom\"" : "\"flash\"") +
              ",\"sent\":" + std::to_string(sent) + ",\"total\":" + std::to_string(total));
}

void TargetReport::message(const Message& message, std::optional<Answer> answer) {
    const char* kind = answer ? "question" : message.icon == Icon::Exclamation ? "error" : "info";
    std::string fields =
        std::string(",\"kind\":\"") + kind + "\",\"text\":" + jsonString(message.text);
    if (answer)
        fields += std::string(",\"answer\":") + (*answer == Answer::Yes ? "\"yes\"" : "\"no\"");
    write("message", fields);
}

void TargetReport::result(const DownloadResult& result, double seconds) {
    write("result", ",\"outcome\":" + jsonString(outcomeName(result.outcome)) + ",\"reason\":" +
                        orNull(reasonName(result.reason)) + ",\"line\":" + orNull(result.line) +
                        ",\"bootloader\":" + orNull(result.bootloader) +
                        ",\"seconds\":" + decimal(seconds, 3));
}

} // namespace korvel::cli
