/*
 * Asks TCGETS2 for the output speed as a plain number; -1 if the ioctl fails.
 */
#include "PtyLineSpeed.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

int ptyLineSpeed(int fd) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) != 0) return -1;
    return static_cast<int>(settings.c_ospeed);
}
