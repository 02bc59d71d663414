/*
 * Checks that LowLatencyMode takes nothing it cannot get. On a pseudo-terminal and on a pipe it
 * reports itself inactive, and the descriptor keeps carrying bytes. Its end leaves the terminal
 * settings as they were. A descriptor of -1 is taken without error and is also inactive.
 */
#include "LowLatencyMode.h"

#include "PtyPair.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

using namespace korvel;

namespace {

// Equal when all four flag words and every control character match; the line speed fields are not
// compared.
bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A pseudo-terminal has no serial driver behind it and refuses the request: the
// line must carry on exactly as before, and ending the mode must touch nothing.
TEST(LowLatencyMode, ARefusingPseudoTerminalKeepsWorkingUnchanged) {
    PtyPair pty;
    const int fd = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios before{};
    ASSERT_EQ(tcgetattr(fd, &before), 0);
    {
        LowLatencyMode mode(fd);
        EXPECT_FALSE(mode.active());
        ASSERT_EQ(::write(fd, "~", 1), 1);
        EXPECT_EQ(pty.receive(1), "~");
    }
    // Read after the mode's scope has closed, so anything its end did to the settings shows here.
    termios after{};
    ASSERT_EQ(tcgetattr(fd, &after), 0);
    EXPECT_TRUE(sameSettings(before, after));
    ASSERT_EQ(::write(fd, "#", 1), 1);
    EXPECT_EQ(pty.receive(1), "#");
    ::close(fd);
}

TEST(LowLatencyMode, WhatIsNoTerminalAtAllIsLeftAlone) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    {
        LowLatencyMode mode(pipeEnds[1]);
        EXPECT_FALSE(mode.active());
    }
    ASSERT_EQ(::write(pipeEnds[1], "x", 1), 1);
    char c = 0;
    EXPECT_EQ(::read(pipeEnds[0], &c, 1), 1);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    LowLatencyMode closedDescriptor(-1);
    EXPECT_FALSE(closedDescriptor.active());
}

} // namespace
