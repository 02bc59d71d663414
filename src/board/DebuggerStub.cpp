#include "DebuggerStub.h"

#include "ChipError.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <sim_avr.h>
#include <sim_gdb.h>
}

namespace korvel::board {

namespace {

[[noreturn]] void cannotListen(std::uint16_t port, const std::string& why) {
    throw ChipError("cannot listen for a debugger on 127.0.0.1:" + std::to_string(port) + ": " +
                    why);
}

UniqueFd listenOnLoopback(std::uint16_t port) {
    UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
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

} // namespace

DebuggerStub::DebuggerStub(avr_t* avr, std::uint16_t port) : avr_(avr) {
    UniqueFd loopback = listenOnLoopback(port);
    const auto run = avr->run;
    const auto sleep = avr->sleep;
    {
        OutputSilenced silenced;
        listening_ = nextDescriptor();
        avr->gdb_port = 0; // a port the system picks, for the moment it is open
        if (avr_gdb_init(avr) != 0) throw ChipError("simavr could not start its gdb stub");
    }
    if (!listensEverywhere(listening_))
        throw ChipError("simavr's gdb stub is not where the board expects it");
    if (::dup3(loopback.get(), listening_, O_CLOEXEC) < 0)
        throw ChipError(std::string("cannot move simavr's gdb stub to the loopback interface: ") +
                        std::strerror(errno));
    avr->run = run;
    avr->sleep = sleep;
}

void DebuggerStub::attach() {
    attached_ = true;
    avr_->run = avr_callback_run_gdb;
}

} // namespace korvel::board
