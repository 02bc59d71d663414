#include "DevicePath.h"

#include <QFile>
#include <filesystem>
#include <system_error>

namespace korvel {

std::string devicePath(const std::string& name) {
#ifdef _WIN32
    return name;
#else
    if (name.empty() || name.front() == '/') return name;
    if (name.find('/') != std::string::npos) {
        std::error_code error;
        const std::string folder = std::filesystem::current_path(error).string();
        return error ? name : folder + "/" + name;
    }
    return "/dev/" + name;
#endif
}

namespace {

std::optional<QString> asText(const std::string& bytes) {
    QString text = QFile::decodeName(QByteArray::fromStdString(bytes));
    if (QFile::encodeName(text).toStdString() != bytes) return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> serialPortName(const std::string& path) {
    if (auto name = asText(path)) return name;
#ifndef _WIN32
    std::error_code error;
    const auto device = std::filesystem::canonical(path, error);
    if (!error) return asText(device.string());
#endif
    return std::nullopt;
}

} // namespace korvel
