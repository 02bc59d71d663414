#include "OutputPort.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

// How bytes go into one destination without ever blocking for long.
enum class Mode {
    File,        // a regular file or a block device: writes return soon
    NonBlocking, // a pipe, FIFO or terminal opened here without blocking
    Socket,      // sent without waiting
    Blocking,    // no way round blocking: at most PIPE_BUF once it is writable
};

bool sameFile(int a, int b) {
    struct stat first {
    }, second{};
    return ::fstat(a, &first) == 0 && ::fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Opening a terminal's master again would make a new terminal.
bool isTerminalMaster(int fd) {
    struct stat file {
    }, master{};
    return ::fstat(fd, &file) == 0 && S_ISCHR(file.st_mode) &&
           ((::stat("/dev/ptmx", &master) == 0 && file.st_rdev == master.st_rdev) ||
            (::stat("/dev/pts/ptmx", &master) == 0 && file.st_rdev == master.st_rdev));
}

// A description of the same pipe or terminal that is ours alone, so that
// making it non-blocking changes nothing for the shell or the other programs
// that share the one we were given.
UniqueFd reopenWithoutBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || isTerminalMaster(fd)) return {};
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    UniqueFd own(
        ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (flags & O_APPEND)));
    if (own.valid() && !sameFile(own.get(), fd)) own.reset();
    return own;
}

} // namespace

struct OutputPort::State {
    int fd = -1;
    UniqueFd own;
    Mode mode = Mode::File;
};

struct OutputWake::State {
    UniqueFd read, write;
};

OutputPort::OutputPort() : state_(std::make_unique<State>()) {}
OutputPort::~OutputPort() = default;

void OutputPort::attach(int fd, UniqueFd own, OutputWake&) {
    State& port = *state_;
    port.own = std::move(own);
    port.fd = fd;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)) {
        port.mode = Mode::File;
    } else if (S_ISSOCK(status.st_mode)) {
        port.mode = Mode::Socket;
    } else if (UniqueFd reopened = reopenWithoutBlocking(fd); reopened.valid()) {
        port.own = std::move(reopened);
        port.fd = port.own.get();
        port.mode = Mode::NonBlocking;
    } else {
        port.mode = (::fcntl(fd, F_GETFL) & O_NONBLOCK) ? Mode::NonBlocking : Mode::Blocking;
    }
}

bool OutputPort::writesAtOnce() const {
    return state_->mode == Mode::File;
}

PortWrite OutputPort::write(const char* data, std::size_t size) {
    const State& port = *state_;
    ssize_t written = 0;
    switch (port.mode) {
    case Mode::Socket:
        written = ::send(port.fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        break;
    case Mode::Blocking:
        // Writable means room for PIPE_BUF at least.
        size = std::min<std::size_t>(size, PIPE_BUF);
        [[fallthrough]];
    case Mode::File:
    case Mode::NonBlocking:
        written = ::write(port.fd, data, size);
        break;
    }
    if (written >= 0) return {static_cast<std::size_t>(written), 0};
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return {};
    return {0, error};
}

void OutputPort::writeIfReady(std::string_view text) {
    const State& port = *state_;
    pollfd fd{port.fd, POLLOUT, 0};
    if (::poll(&fd, 1, 0) != 1 || !(fd.revents & POLLOUT)) return;
    [[maybe_unused]] const auto written =
        port.mode == Mode::Socket
            ? ::send(port.fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
            : ::write(port.fd, text.data(), std::min<std::size_t>(text.size(), PIPE_BUF));
}

OutputWake::OutputWake() : state_(std::make_unique<State>()) {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot create the output pipe: ") +
                                 std::strerror(errno));
    state_->read.reset(fds[0]);
    state_->write.reset(fds[1]);
}

OutputWake::~OutputWake() = default;

void OutputWake::wake() {
    const char byte = 0;
    // Non-blocking: a full pipe already holds a wake-up.
    [[maybe_unused]] const auto written = ::write(state_->write.get(), &byte, 1);
}

std::vector<bool> OutputWake::wait(const std::vector<OutputPort*>& ports, bool now) {
    std::vector<pollfd> fds{{state_->read.get(), POLLIN, 0}};
    for (const OutputPort* port : ports)
        fds.push_back({port->state_->fd, POLLOUT, 0});
    if (::poll(fds.data(), fds.size(), now ? 0 : -1) < 0 && errno != EINTR)
        // Only a descriptor gone bad does that: the writes tell which, and it stops.
        for (pollfd& fd : fds)
            fd.revents = POLLOUT;
    char bytes[64];
    while (::read(state_->read.get(), bytes, sizeof bytes) > 0) {
    }
    std::vector<bool> ready;
    for (std::size_t i = 1; i < fds.size(); ++i)
        ready.push_back(fds[i].revents != 0);
    return ready;
}

std::string outputErrorText(int error) {
    return std::strerror(error);
}

} // namespace korvel
