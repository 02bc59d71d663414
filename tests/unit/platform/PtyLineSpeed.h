#pragma once

// The line speed a terminal is set to, also for rates without a B-constant.
// Kept apart because the kernel's termios2 header clashes with <termios.h>.
int ptyLineSpeed(int fd);
