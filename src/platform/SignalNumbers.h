#pragma once

#include <csignal>

// Windows has no hang-up signal: a console window that is closed stands for
// it there. It keeps POSIX's number, so that exit statuses read the same.
#ifndef SIGHUP
#define SIGHUP 1
#endif

// Nor a signal for a new console size: the live board lines keep the size the
// console had when they began. POSIX's number, never raised there.
#ifndef SIGWINCH
#define SIGWINCH 28
#endif
