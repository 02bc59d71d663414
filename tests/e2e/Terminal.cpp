#include "Terminal.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

Terminal::Terminal(const QString& device)
    : fd_(::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
    termios raw{};
    ::tcgetattr(fd_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd_, TCSANOW, &raw);
}

Terminal::~Terminal() {
    if (fd_ >= 0) ::close(fd_);
}

void Terminal::send(const std::string& bytes) {
    EXPECT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string Terminal::readUntil(const std::string& text, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (received_.find(text) == std::string::npos && !deadline.hasExpired()) {
        pollfd in{fd_, POLLIN, 0};
        const auto wait = std::min<qint64>(deadline.remainingTime(), 100);
        if (::poll(&in, 1, static_cast<int>(wait)) <= 0) continue;
        char buffer[256];
        const ssize_t count = ::read(fd_, buffer, sizeof buffer);
        if (count > 0) received_.append(buffer, static_cast<std::size_t>(count));
    }
    const auto end = received_.find(text);
    const std::size_t taken = end == std::string::npos ? received_.size() : end + text.size();
    std::string result = received_.substr(0, taken);
    received_.erase(0, taken);
    return result;
}
