/*
 * Opens a pseudo-terminal whose slave is held open in raw mode for the pair's lifetime, and moves
 * bytes through the master. send loops until every byte is written. receive polls until enough
 * bytes have arrived or a quiet gap passes. receiveAllWritten reads up to a mark it writes into
 * the slave itself.
 */
#include "PtyPair.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("cannot create a pseudo-terminal");
    slavePath_ = ptsname(master_);
    slaveKeeper_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    if (slaveKeeper_ < 0) throw std::runtime_error("cannot open " + slavePath_);
    termios raw{};
    tcgetattr(slaveKeeper_, &raw);
    // Raw mode, so bytes pass both ways without echo or line-end translation.
    cfmakeraw(&raw);
    tcsetattr(slaveKeeper_, TCSANOW, &raw);
}

PtyPair::~PtyPair() {
    if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
    closeMaster();
}

void PtyPair::send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto n = ::write(master_, bytes.data() + done, bytes.size() - done);
        // An EINTR is retried; a write of zero bytes just loops again.
        if (n < 0 && errno != EINTR) throw std::runtime_error("write to the master failed");
        if (n > 0) done += static_cast<std::size_t>(n);
    }
}

std::string PtyPair::receive(std::size_t expected, int quietMs) {
    std::string got;
    char buffer[4096];
    while (got.size() < expected) {
        pollfd fd{master_, POLLIN, 0};
        // A poll timeout or error ends the wait with what came so far, which may be short of
        // expected.
        if (::poll(&fd, 1, quietMs) <= 0) break;
        const auto n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

std::string PtyPair::receiveAllWritten() {
    const std::string mark = "\x01end of what was written\x01";
    if (::write(slaveKeeper_, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size()))
        throw std::runtime_error("write to the slave failed");
    std::string got;
    char buffer[4096];
    while (got.find(mark) == std::string::npos) {
        pollfd fd{master_, POLLIN, 0};
        const auto n = ::poll(&fd, 1, korvel::testing::patienceMs) > 0
                           ? ::read(master_, buffer, sizeof buffer)
                           : -1;
        if (n <= 0) throw std::runtime_error("the mark written after the rest never came");
        got.append(buffer, static_cast<std::size_t>(n));
    }
    // The mark is cut out and everything around it returned, including any bytes that followed it.
    return got.erase(got.find(mark), mark.size());
}

void PtyPair::closeMaster() {
    if (master_ >= 0) ::close(master_);
    // Set to -1 so the destructor's later call does nothing.
    master_ = -1;
}
