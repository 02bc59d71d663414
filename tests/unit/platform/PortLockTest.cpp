// The port's flock follows the link: taken with the open, given back with every
// close (asked for, or forced by a vanished device), and honoured when another
// program holds it.
#include "LinkWaits.h"
#include "PtyPair.h"
#include "QtSerialLink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace korvel;

namespace {

// Another program's descriptor on the device, which may try or hold the lock.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& device)
        : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~OtherProgram() {
        if (fd_ >= 0) ::close(fd_);
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool lock() { return fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    void unlock() { ::flock(fd_, LOCK_UN); }
    // Whether the lock could be taken now; a lock taken to find out is given back.
    bool lockIsFree() {
        const bool free = lock();
        if (free) unlock();
        return free;
    }

private:
    int fd_;
};

class PortLockOverPty : public ::testing::Test {
protected:
    void open() {
        link.setPortNumber(1);
        link.open();
    }

    std::unique_ptr<PtyPair> pty = std::make_unique<PtyPair>();
    QtSerialLink link{[this](int) { return QString::fromStdString(pty->slavePath()); }};
};

TEST_F(PortLockOverPty, IsHeldExactlyWhileThePortIsOpen) {
    OtherProgram other(pty->slavePath());
    ASSERT_TRUE(other.lockIsFree());
    open();
    EXPECT_FALSE(other.lockIsFree());
    link.close();
    EXPECT_TRUE(other.lockIsFree());
    open(); // and again for the next download
    EXPECT_FALSE(other.lockIsFree());
}

TEST_F(PortLockOverPty, IsGivenBackWhenTheDeviceVanishes) {
    open();
    OtherProgram other(pty->slavePath());
    pty->closeMaster();
    EXPECT_THROW(waitOnLinkUntilItFails(link), SerialLinkError);
    EXPECT_FALSE(link.isOpen());
    EXPECT_TRUE(other.lockIsFree());
}

TEST_F(PortLockOverPty, HeldByAnotherProgramTheOpenFailsAsBusy) {
    OtherProgram other(pty->slavePath());
    ASSERT_TRUE(other.lock());
    EXPECT_THROW(open(), SerialLinkError);
    EXPECT_EQ(link.lastOpenProblem(), OpenProblem::Busy);
    EXPECT_FALSE(link.isOpen());
    other.unlock();
    EXPECT_NO_THROW(open());
    EXPECT_TRUE(link.isOpen());
}

TEST_F(PortLockOverPty, IsGivenBackWithTheLink) {
    OtherProgram other(pty->slavePath());
    {
        QtSerialLink second([this](int) { return QString::fromStdString(pty->slavePath()); });
        second.setPortNumber(1);
        second.open();
        EXPECT_FALSE(other.lockIsFree());
    }
    EXPECT_TRUE(other.lockIsFree());
}

} // namespace
