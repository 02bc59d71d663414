#include "DebuggerStub.h"

#include "ChipError.h"

#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

extern "C" {
#include <sim_avr.h>
#include <sim_gdb.h>
}

namespace korvel::board {

namespace {

const std::string refused = "+$E01#a6";

[[noreturn]] void cannotListen(std::uint16_t port, const std::string& why) {
    throw ChipError("cannot listen for a debugger on 127.0.0.1:" + std::to_string(port) + ": " +
                    why);
}

[[noreturn]] void stubFailed(const std::string& what) {
    throw ChipError("simavr's gdb stub: " + what + ": " + std::strerror(errno));
}

UniqueFd listenOnLoopback(std::uint16_t port) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.valid()) cannotListen(port, std::strerror(errno));
    const int on = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), 1) != 0)
        cannotListen(port, std::strerror(errno));
    return socket;
}

// The descriptor the next socket() will get: the lowest one free.
int nextDescriptor() {
    const int probe = ::fcntl(STDERR_FILENO, F_DUPFD, 0);
    if (probe >= 0) ::close(probe);
    return probe;
}

// A socket listening on every interface, as simavr's stub makes it.
bool listensEverywhere(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    int listening = 0;
    socklen_t size = sizeof listening;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.sin_family == AF_INET && address.sin_addr.s_addr == htonl(INADDR_ANY) &&
           ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening;
}

// simavr's stub says it listens on standard output, where the device's path goes.
class OutputSilenced {
public:
    OutputSilenced() {
        std::fflush(stdout);
        saved_.reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
        UniqueFd nothing(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (saved_.valid() && nothing.valid()) ::dup2(nothing.get(), STDOUT_FILENO);
    }
    ~OutputSilenced() {
        std::fflush(stdout);
        if (saved_.valid()) ::dup2(saved_.get(), STDOUT_FILENO);
    }
    OutputSilenced(const OutputSilenced&) = delete;
    OutputSilenced& operator=(const OutputSilenced&) = delete;

private:
    UniqueFd saved_;
};

// A listening socket no one can reach: made in a folder only this user can
// enter, and gone from there at once. With `connected`, one connection waits
// in it, made before the name went: simavr accepts it, and the board holds
// its other end.
struct PrivateConnection {
    UniqueFd listening;
    UniqueFd ours;
};

PrivateConnection listenPrivately(bool connected) {
    std::array<char, 64> folder{};
    std::snprintf(folder.data(), folder.size(), "/tmp/korvel-board-gdb-XXXXXX");
    if (!::mkdtemp(folder.data())) stubFailed("cannot make a private folder");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/stub", folder.data());
    // Packets keep their bounds: simavr's stub takes one per read.
    PrivateConnection connection{
        UniqueFd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)),
        UniqueFd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))};
    const auto* name = reinterpret_cast<const sockaddr*>(&address);
    const bool made = connection.listening.valid() && connection.ours.valid() &&
                      ::bind(connection.listening.get(), name, sizeof address) == 0 &&
                      ::listen(connection.listening.get(), 1) == 0 &&
                      (!connected || ::connect(connection.ours.get(), name, sizeof address) == 0);
    const int error = errno;
    ::unlink(address.sun_path);
    ::rmdir(folder.data());
    errno = error;
    if (!made) stubFailed("cannot connect to it");
    if (!connected) connection.ours.reset();
    return connection;
}

void watch(int events, int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (::epoll_ctl(events, EPOLL_CTL_ADD, fd, &event) != 0) stubFailed("cannot watch a socket");
}

// The checksum gdb puts behind a packet: the sum of its bytes, two hex digits.
std::string checksummed(std::string_view body) {
    unsigned sum = 0;
    for (const char c : body)
        sum += static_cast<unsigned char>(c);
    std::array<char, 3> digits{};
    std::snprintf(digits.data(), digits.size(), "%02x", sum & 0xFF);
    return "$" + std::string(body) + "#" + digits.data();
}

} // namespace

DebuggerStub::DebuggerStub(avr_t* avr, std::uint16_t port)
    : avr_(avr),
      memories_{avr->flashend + 1u, avr->ramend + 1u, avr->e2end + 1u},
      listening_(listenOnLoopback(port)), events_(::epoll_create1(EPOLL_CLOEXEC)) {
    if (!events_.valid()) stubFailed("cannot poll");
    const auto run = avr->run;
    const auto sleep = avr->sleep;
    {
        OutputSilenced silenced;
        simavrListening_ = nextDescriptor();
        avr->gdb_port = 0; // a port the system picks, for the moment it is open
        if (avr_gdb_init(avr) != 0) throw ChipError("simavr could not start its gdb stub");
    }
    if (!listensEverywhere(simavrListening_))
        throw ChipError("simavr's gdb stub is not where the board expects it");
    // Until a debugger comes, a listening socket no one can reach.
    const PrivateConnection unreachable = listenPrivately(false);
    if (::dup3(unreachable.listening.get(), simavrListening_, O_CLOEXEC) < 0)
        stubFailed("cannot take it off the network");
    avr->run = run;
    avr->sleep = sleep;
    watch(events_.get(), listening_.get());
}

void DebuggerStub::serve() {
    std::array<epoll_event, 3> ready{};
    const int count = ::epoll_wait(events_.get(), ready.data(), ready.size(), 0);
    for (int at = 0; at < count; ++at) {
        const int fd = ready[at].data.fd;
        if (fd == listening_.get())
            accept();
        else if (debugger_.valid() && fd == debugger_.get())
            fromDebugger();
        else if (simavr_.valid() && fd == simavr_.get())
            fromSimavr();
    }
}

void DebuggerStub::accept() {
    UniqueFd debugger(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    // One at a time, once simavr has let go of the one before.
    if (!debugger.valid() || simavr_.valid()) return;
    PrivateConnection connection = listenPrivately(true);
    if (::dup3(connection.listening.get(), simavrListening_, O_CLOEXEC) < 0)
        stubFailed("cannot hand it the debugger");
    debugger_ = std::move(debugger);
    simavr_ = std::move(connection.ours);
    received_.clear();
    watch(events_.get(), debugger_.get());
    watch(events_.get(), simavr_.get());
    // simavr's stub runs the CPU from now on, and accepts the connection.
    avr_->run = avr_callback_run_gdb;
}

void DebuggerStub::fromDebugger() {
    std::array<char, 4096> buffer{};
    const ssize_t count = ::recv(debugger_.get(), buffer.data(), buffer.size(), 0);
    if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) return debuggerLeft();
    if (count < 0) return;
    received_.append(buffer.data(), static_cast<std::size_t>(count));
    passOnPackets();
}

// Each whole packet goes to simavr or is answered here; acknowledgements stay
// here (simavr's stub ignores them), an interrupt (Ctrl-C) goes through.
void DebuggerStub::passOnPackets() {
    for (;;) {
        const auto start = received_.find_first_of("$\x03");
        if (start == std::string::npos) return received_.clear();
        if (received_[start] == '\x03') {
            ::send(simavr_.get(), "\x03", 1, MSG_NOSIGNAL);
            received_.erase(0, start + 1);
            continue;
        }
        const auto end = received_.find('#', start);
        if (end == std::string::npos || end + 2 >= received_.size()) {
            // Waiting for the rest, unless no packet the stub takes is that long.
            if (received_.size() - start > longestDebuggerPacket + 4) {
                reply(refused);
                received_.clear();
            }
            return;
        }
        const std::string_view body(received_.data() + start + 1, end - start - 1);
        const std::string packet = checksummed(body);
        if (packet != received_.substr(start, end + 3 - start))
            reply("-"); // a damaged packet: gdb sends it again
        else if (!debuggerPacketAllowed(body, memories_))
            reply(refused);
        else
            ::send(simavr_.get(), packet.data(), packet.size(), MSG_NOSIGNAL);
        received_.erase(0, end + 3);
    }
}

void DebuggerStub::fromSimavr() {
    std::array<char, 4096> buffer{};
    const ssize_t count = ::recv(simavr_.get(), buffer.data(), buffer.size(), 0);
    if (count <= 0) {
        if (count == 0 || (errno != EAGAIN && errno != EINTR)) simavr_.reset();
        return;
    }
    if (debugger_.valid()) reply({buffer.data(), static_cast<std::size_t>(count)});
}

void DebuggerStub::reply(const std::string& text) {
    // gdb reads what it asked for; a debugger that does not loses its replies.
    ::send(debugger_.get(), text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// simavr's stub sees the end of its connection, forgets the breakpoints and
// lets the chip run on; our end stays until simavr has closed its own. (Closed
// with a reply unread, it would be torn down, and simavr sleeps a second on
// that.)
void DebuggerStub::debuggerLeft() {
    debugger_.reset();
    received_.clear();
    ::shutdown(simavr_.get(), SHUT_WR);
}

} // namespace korvel::board
