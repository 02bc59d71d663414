/*
 * Drives QtSerialLink against the slave of a pseudo-terminal whose master the test reads and
 * writes. The tests cover line settings and rates, byte-exact writes and reads, the port closing
 * on its first error, refused resets, and why an open fails. The link finds its device through a
 * function from port number to path, given at construction. LinkOverPty opens port 1 before each
 * test. Reads go through waitOnLinkUntil, because input reaches the link only while it waits.
 */
#include "QtSerialLink.h"

#include "LinkWaits.h"
#include "PtyLineSpeed.h"
#include "PtyPair.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace korvel;
using namespace std::chrono_literals;

namespace {

// A link whose port 1 is the slave of a pseudo-terminal the test holds.
class LinkOverPty : public ::testing::Test {
protected:
    // Each test starts with port 1 open at 19200 baud, no parity, 8 data bits and 1 stop bit.
    void SetUp() override { openLink("19200,n,8,1"); }

    // Flow control, line settings and port number are set before open; the tests check them at the
    // far end afterwards.
    void openLink(const std::string& settings) {
        link.setXonXoff();
        link.setLineSettings(settings);
        link.setPortNumber(1);
        link.open();
    }

    // Gathers reads until at least count bytes came or the patience ran out, so it may return
    // fewer.
    std::string readAtLeast(std::size_t count) {
        std::string got;
        waitOnLinkUntil(link, [&] {
            got += link.read();
            return got.size() >= count;
        });
        return got;
    }

    std::unique_ptr<PtyPair> pty = std::make_unique<PtyPair>();
    QtSerialLink link{[this](int number) {
        return number == 1 ? QString::fromStdString(pty->slavePath()) : QString();
    }};
};

TEST_F(LinkOverPty, AppliesTheLineSettingsAndSoftwareFlowControl) {
    termios settings{};
    ASSERT_EQ(tcgetattr(pty->masterFd(), &settings), 0);
    EXPECT_TRUE(settings.c_iflag & IXON);
    EXPECT_TRUE(settings.c_iflag & IXOFF);
    EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(settings.c_cflag & PARENB);
    EXPECT_FALSE(settings.c_cflag & CSTOPB);
    EXPECT_EQ(ptyLineSpeed(pty->masterFd()), 19200);
}

TEST_F(LinkOverPty, TakesRatesOutsideTheStandardSet) {
    // 14400 and 56000 have no POSIX B-constant; 1200 after 115200 shows that a lower rate replaces
    // a higher one.
    for (int rate : {14400, 56000, 115200, 1200}) {
        link.close();
        openLink(std::to_string(rate) + ",n,8,1");
        EXPECT_EQ(ptyLineSpeed(pty->masterFd()), rate);
    }
}

TEST_F(LinkOverPty, WritesEveryByteUnchangedAndAddsNothing) {
    // A NUL and bytes from 0x7F up are added, so neither end of the byte range nor a line end may
    // be altered.
    std::string bytes = "$@&$:10010000214601360121470136007EFE09D2190140\r\n";
    bytes.push_back('\0');
    bytes += "\x7f\x80\xfe\xff";
    link.write(bytes);
    EXPECT_EQ(pty->receive(bytes.size()), bytes);
    // A 300 ms quiet wait is long enough to catch a trailing byte the link added, and short
    // because none is expected.
    EXPECT_EQ(pty->receive(1, 300), "") << "a byte the link added";
}

// More than the device takes at once: what it leaves goes through QSerialPort's
// queue, after the part written directly and in order with it.
TEST_F(LinkOverPty, AWriteLargerThanTheDeviceTakesArrivesWholeAndInOrder) {
    // 256 KiB in a repeating 64-byte pattern; a byte lost or doubled shifts the pattern and the
    // comparison fails.
    std::string bytes(256 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('0' + i % 64);
    std::string got;
    // The far end takes the "#" too: read in chunks, it may come with the
    // last of the large write, and a second read would then wait its whole
    // patience for a byte already taken.
    std::thread farEnd([&] { got = pty->receive(bytes.size() + 1); });
    link.write(bytes);
    link.write("#");
    farEnd.join();
    EXPECT_EQ(got.size(), bytes.size() + 1);
    // Compared as a bool, so a failure does not print 256 KiB of bytes.
    EXPECT_TRUE(got == bytes + "#");
}

TEST_F(LinkOverPty, ReadsWhatArrivedAndThenNothing) {
    pty->send("V1.3!~\r\n@#");
    EXPECT_EQ(readAtLeast(10), "V1.3!~\r\n@#");
    EXPECT_EQ(link.bytesWaiting(), 0u);
    EXPECT_EQ(link.read(), "");
}

TEST_F(LinkOverPty, FirstErrorClosesThePortAndLaterOperationsFailUntilReopened) {
    // Closing the master makes the slave fail, as a pulled-out device would.
    pty->closeMaster();
    EXPECT_THROW(waitOnLinkUntilItFails(link), SerialLinkError);
    EXPECT_FALSE(link.isOpen());
    // Once the error has closed the port, each operation but close throws; close may be called on
    // the port already closed.
    EXPECT_THROW(link.bytesWaiting(), SerialLinkError);
    EXPECT_THROW(link.read(), SerialLinkError);
    EXPECT_THROW(link.write("x"), SerialLinkError);
    EXPECT_THROW(link.waitForInput(10ms), SerialLinkError);
    EXPECT_NO_THROW(link.close());

    // The lambda reads pty at each open, so the new pair's slave path is the one the next open
    // uses.
    pty = std::make_unique<PtyPair>(); // the device is back
    openLink("19200,n,8,1");
    link.write("@&$");
    EXPECT_EQ(pty->receive(3), "@&$");
}

// A pseudo-terminal has no modem lines: the link says so with the port's
// name, sends nothing, and the line stays usable.
TEST_F(LinkOverPty, APortWithoutModemLinesRefusesAResetAndStaysOpen) {
    // Each of the three reset choices must throw NoResetLinesError naming the device, and none may
    // succeed.
    for (const ResetLines lines : {ResetLines::Dtr, ResetLines::Rts, ResetLines::Both}) {
        try {
            link.setResetLines(lines, true);
            ADD_FAILURE() << "a pseudo-terminal took a reset by " << resetLinesName(lines);
        } catch (const NoResetLinesError& e) {
            EXPECT_EQ(e.device(), pty->slavePath());
        }
    }
    EXPECT_TRUE(link.isOpen());
    link.write("after");
    EXPECT_EQ(pty->receive(5), "after");
}

TEST_F(LinkOverPty, OperationsOnAClosedPortFail) {
    link.close();
    EXPECT_FALSE(link.isOpen());
    EXPECT_THROW(link.write("x"), SerialLinkError);
    EXPECT_THROW(link.read(), SerialLinkError);
}

TEST_F(LinkOverPty, RejectsMalformedLineSettings) {
    // Missing fields, unknown parity, text as a rate, nine data bits and a zero rate are each
    // refused.
    for (const char* text : {"", "19200", "19200,x,8,1", "fast,n,8,1", "19200,n,9,1", "0,n,8,1"})
        EXPECT_THROW(link.setLineSettings(text), SerialLinkError) << text;
}

// A name is passed to the system byte for byte, as a file name is: a link
// whose name is no UTF-8 (nor any text) opens the device it leads to.
TEST(PortNames, ALinkWhoseNameIsNoTextOpensItsDevice) {
    PtyPair pty;
    QTemporaryDir folder;
    const std::string link = folder.path().toStdString() + "/port-caf\xE9";
    // A symbolic link in a temporary folder, named with a byte that is no UTF-8, pointing at the
    // slave.
    ASSERT_EQ(::symlink(pty.slavePath().c_str(), link.c_str()), 0);
    // QTemporaryDir cannot remove a name that is no text.
    const std::unique_ptr<const char, int (*)(const char*)> removed(link.c_str(), ::unlink);
    QtSerialLink serial([&](int) { return link; });
    serial.setPortNumber(1);
    ASSERT_NO_THROW(serial.open()) << serial.lastErrorText().toStdString();
    serial.write("@&$");
    EXPECT_EQ(pty.receive(3), "@&$");
}

struct OpenCase {
    const char* name;
    int portNumber;
    std::function<QString(const QString& folder)> device;
    OpenProblem expected;
};

class OpenProblems : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenProblems, NamesWhyThePortDidNotOpen) {
    QTemporaryDir folder;
    const auto& row = GetParam();
    const QString device = row.device(folder.path());
    QtSerialLink link([&](int) { return device; });
    link.setPortNumber(row.portNumber);
    EXPECT_THROW(link.open(), SerialLinkError);
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(link.lastOpenProblem(), row.expected);
    EXPECT_FALSE(link.lastErrorText().isEmpty());
}

// A missing path, port numbers 0 and 9, and an empty path all count as NotFound; an existing plain
// file, which is no terminal, is Other.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenProblems,
    ::testing::Values(OpenCase{"MissingDevice", 1, [](const QString& d) { return d + "/ttyGone"; },
                               OpenProblem::NotFound},
                      OpenCase{"PortNumberZero", 0, [](const QString& d) { return d + "/ttyGone"; },
                               OpenProblem::NotFound},
                      OpenCase{"PortNumberNine", 9, [](const QString& d) { return d + "/ttyGone"; },
                               OpenProblem::NotFound},
                      OpenCase{"NoDeviceForNumber", 3, [](const QString&) { return QString(); },
                               OpenProblem::NotFound},
                      OpenCase{"NotATerminal", 1,
                               [](const QString& d) {
                                   // The file is created empty and closed when file goes out of
                                   // scope, leaving a plain file at the returned path.
                                   QFile file(d + "/plain");
                                   file.open(QIODevice::WriteOnly);
                                   return file.fileName();
                               },
                               OpenProblem::Other}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenProblemsOfARealDevice, ASecondLinkFindsThePortBusy) {
    PtyPair pty;
    const QString device = QString::fromStdString(pty.slavePath());
    QtSerialLink first([&](int) { return device; });
    QtSerialLink second([&](int) { return device; });
    first.setPortNumber(1);
    second.setPortNumber(1);
    first.open();
    EXPECT_THROW(second.open(), SerialLinkError);
    EXPECT_EQ(second.lastOpenProblem(), OpenProblem::Busy);
    EXPECT_TRUE(first.isOpen());
}

TEST(OpenProblemsOfARealDevice, ADeviceWithoutAccessIsPermissionDenied) {
    // Root is not held back by file permissions, so the open would not fail there.
    if (::geteuid() == 0) GTEST_SKIP() << "root opens any device";
    QTemporaryDir folder;
    const QString device = folder.path() + "/ttyLocked";
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.setPermissions(QFileDevice::Permissions{});
    QtSerialLink link([&](int) { return device; });
    link.setPortNumber(1);
    EXPECT_THROW(link.open(), SerialLinkError);
    EXPECT_EQ(link.lastOpenProblem(), OpenProblem::PermissionDenied);
}

} // namespace
