/*
 * Opens a pseudo-terminal device as the host's end, raw and at one of three rates. send() writes
 * all of a string on a non-blocking descriptor and waits for room when the line is full. readUntil
 * and readUntilAny gather bytes in received_ until a text appears, return up to the end of that
 * text, and keep anything after it for the next call. pastTheApplicationsStart builds filler text
 * whose length depends on the rate.
 */
#include "Terminal.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

Terminal::Terminal(const QString& device, unsigned baud)
    : fd_(::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {
    termios raw{};
    ::tcgetattr(fd_, &raw);
    ::cfmakeraw(&raw);
    // Any other rate maps to B0; EXPECT_NE records a failure, but the constructor carries on.
    const speed_t speed = baud == 19200     ? B19200
                          : baud == 115200  ? B115200
                          : baud == 1000000 ? B1000000
                                            : B0;
    EXPECT_NE(speed, B0) << baud;
    ::cfsetspeed(&raw, speed);
    ::tcsetattr(fd_, TCSANOW, &raw);
    // A pseudo-terminal keeps what came for the host before it (korvel-load)
    // closed the device: that is not for this one.
    ::tcflush(fd_, TCIFLUSH);
}

Terminal::~Terminal() {
    if (fd_ >= 0) ::close(fd_);
}

void Terminal::send(const std::string& bytes) {
    QDeadlineTimer deadline(korvel::testing::patienceMs);
    // Partial writes advance `sent`; a write that returns nothing, or fails with EAGAIN, waits at
    // most 100 ms for room. Any other error, or patienceMs running out, makes ASSERT_TRUE return
    // from send.
    for (std::size_t sent = 0; sent < bytes.size();) {
        const ssize_t count = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        pollfd out{fd_, POLLOUT, 0};
        ASSERT_TRUE(count < 0 && errno == EAGAIN && !deadline.hasExpired())
            << "sent " << sent << " of " << bytes.size() << " bytes";
        ::poll(&out, 1, static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100)));
    }
}

std::string Terminal::readUntil(const std::string& text, int timeoutMs) {
    return readUntilAny({text}, timeoutMs);
}

std::string Terminal::readUntilAny(const std::vector<std::string>& texts, int timeoutMs) {
    // Where the first of the texts to come ends in what was received.
    const auto end = [&texts, this] {
        std::size_t first = std::string::npos;
        for (const std::string& text : texts)
            if (const auto at = received_.find(text); at != std::string::npos)
                first = std::min(first, at + text.size());
        return first;
    };
    QDeadlineTimer deadline(timeoutMs);
    while (end() == std::string::npos && !deadline.hasExpired()) {
        pollfd in{fd_, POLLIN, 0};
        const auto wait = std::min<qint64>(deadline.remainingTime(), 100);
        if (::poll(&in, 1, static_cast<int>(wait)) <= 0) continue;
        char buffer[256];
        const ssize_t count = ::read(fd_, buffer, sizeof buffer);
        if (count > 0) received_.append(buffer, static_cast<std::size_t>(count));
    }
    // With no match, end() is npos, so the whole buffer is returned.
    const std::size_t taken = std::min(end(), received_.size());
    std::string result = received_.substr(0, taken);
    received_.erase(0, taken);
    return result;
}

std::string pastTheApplicationsStart(unsigned baud) {
    // Traced: at 115200, 115200/10 = 11520, times 3/2 = 17280, plus 720 = 18000; at 19200 the
    // result is 3600. The division by 10 comes first, in integers.
    return std::string(baud / 10 * 3 / 2 + 720, '.');
}
