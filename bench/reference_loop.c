/* The floor for the bench: the least a host can do per line on this protocol.
 * Jump handshake, then each non-empty line of a file is written and its verdict
 * read, with nothing else in the way. Prints "<lines> <seconds>". */
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "korvel_markers.h"

static int fd;

static void die(const char* what) {
    perror(what);
    exit(1);
}

/* Reads until one of `stops` has arrived; fails after 5 s of silence. */
static void read_until(const char* stops) {
    char buffer[256];
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        int ready = poll(&p, 1, 5000);
        if (ready <= 0) die("no verdict");
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) die("read");
        for (ssize_t i = 0; i < n; ++i)
            if (strchr(stops, buffer[i])) return;
    }
}

static void write_all(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0) die("write");
        data += n;
        size -= (size_t)n;
    }
}

static speed_t speed_of(long baud) {
    switch (baud) {
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    default: return B115200;
    }
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: reference_loop DEVICE BAUD FILE\n");
        return 2;
    }
    fd = open(argv[1], O_RDWR | O_NOCTTY);
    if (fd < 0) die(argv[1]);
    struct termios t;
    if (tcgetattr(fd, &t) != 0) die("tcgetattr");
    cfmakeraw(&t);
    t.c_iflag |= IXON | IXOFF;
    cfsetspeed(&t, speed_of(atol(argv[2])));
    if (tcsetattr(fd, TCSANOW, &t) != 0) die("tcsetattr");

    FILE* file = fopen(argv[3], "rb");
    if (!file) die(argv[3]);

    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    const char ready_request[] = {jumpCommand, readyAsk, readyAnd, jumpCommand};
    write_all(ready_request, sizeof ready_request);
    const char ready[] = {standardReady, '\0'};
    read_until(ready);

    const char file_end[] = {endMarker, '\0'};
    const char verdicts[] = {lineAck, checksumFail, flashWriteFail, endMarker, successMarker, '\0'};
    char line[1024];
    long lines = 0;
    while (fgets(line, sizeof line, file)) {
        size_t length = strcspn(line, "\r\n");
        if (length == 0) continue;
        int end_of_file = length >= 9 && strncmp(line + 7, "01", 2) == 0;
        write_all(line, length);
        read_until(end_of_file ? file_end : verdicts);
        ++lines;
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    printf("%ld %.6f\n", lines,
           (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9);
    fclose(file);
    close(fd);
    return 0;
}
