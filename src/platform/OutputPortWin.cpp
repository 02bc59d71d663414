#include "OutputPort.h"
#include "SystemErrorText.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <io.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <windows.h>

namespace korvel {

namespace {

// Bytes as they are, past the C runtime: no line ends made CR LF (the JSON
// lines stay what they are on Linux), and no lock of the runtime's held while
// a write waits, which would stop the runtime's own end of the process.
// Gives GetLastError()'s code, or 0.
DWORD writeWhole(HANDLE handle, const char* data, std::size_t size, std::size_t& done) {
    done = 0;
    while (done < size) {
        DWORD written = 0;
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        if (!::WriteFile(handle, data + done, piece, &written, nullptr)) return ::GetLastError();
        done += written;
    }
    return 0;
}

// Windows has no write that returns at once on an anonymous pipe or a console
// (a console whose text is being selected stops every write). A pipe, a
// console or anything else that is no disk file is therefore written by a
// thread of its own, one piece at a time, and the port is busy until that
// piece is through: the writer thread itself never waits on it.
struct Relay {
    std::mutex mutex;
    std::condition_variable changed;
    HANDLE handle = INVALID_HANDLE_VALUE;
    UniqueFd own;            // the descriptor behind `handle`, when it is the port's
    HANDLE wake = nullptr;   // the writer's event, a handle of the relay's own
    HANDLE thread = nullptr; // the relay thread, for cancelling its write
    std::string piece;
    bool busy = false;    // a piece is handed over
    bool through = false; // and written, or failed
    std::size_t written = 0;
    int error = 0;
    bool stopping = false;
    bool ended = false;

    ~Relay() {
        if (wake) ::CloseHandle(wake);
        if (thread) ::CloseHandle(thread);
    }

    void run() {
        std::unique_lock lock(mutex);
        HANDLE self = nullptr;
        ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &self,
                          0, FALSE, DUPLICATE_SAME_ACCESS);
        thread = self;
        for (;;) {
            changed.wait(lock, [this] { return stopping || (busy && !through); });
            if (stopping) break;
            lock.unlock();
            std::size_t done = 0;
            const DWORD failure = writeWhole(handle, piece.data(), piece.size(), done);
            lock.lock();
            written = done;
            error = static_cast<int>(failure);
            through = true;
            ::SetEvent(wake);
        }
        ended = true;
        changed.notify_all();
    }
};

constexpr std::size_t pieceSize = 64 * 1024;

} // namespace

struct OutputPort::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
    UniqueFd own;                 // a disk file's; a relay keeps its own
    std::shared_ptr<Relay> relay; // none: a disk file, written at once

    ~State() {
        if (!relay) return;
        std::unique_lock lock(relay->mutex);
        // What is under way gets a moment to go through, then is cancelled;
        // a write that cannot even be cancelled is left to the process's end.
        relay->changed.wait_for(lock, std::chrono::milliseconds(200),
                                [this] { return !relay->busy || relay->through; });
        relay->stopping = true;
        relay->changed.notify_all();
        if (relay->busy && !relay->through && relay->thread) ::CancelSynchronousIo(relay->thread);
        if (relay->changed.wait_for(lock, std::chrono::milliseconds(500),
                                    [this] { return relay->ended; }))
            relayThread.join();
        else
            relayThread.detach();
    }

    std::thread relayThread;
};

struct OutputWake::State {
    HANDLE event = nullptr;
};

OutputPort::OutputPort() : state_(std::make_unique<State>()) {}
OutputPort::~OutputPort() = default;

void OutputPort::attach(int fd, UniqueFd own, OutputWake& wake) {
    State& port = *state_;
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    port.handle = handle;
    if (handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK) {
        port.own = std::move(own);
        return;
    }
    auto relay = std::make_shared<Relay>();
    relay->handle = handle;
    relay->own = std::move(own);
    if (!::DuplicateHandle(::GetCurrentProcess(), wake.state_->event, ::GetCurrentProcess(),
                           &relay->wake, 0, FALSE, DUPLICATE_SAME_ACCESS))
        throw std::runtime_error("cannot share the output event");
    port.relay = relay;
    port.relayThread = std::thread([relay] { relay->run(); });
}

bool OutputPort::writesAtOnce() const {
    return !state_->relay;
}

PortWrite OutputPort::write(const char* data, std::size_t size) {
    State& port = *state_;
    if (!port.relay) {
        std::size_t done = 0;
        const DWORD error = writeWhole(port.handle, data, std::min(size, pieceSize), done);
        return {done, static_cast<int>(error)};
    }
    Relay& relay = *port.relay;
    const std::lock_guard lock(relay.mutex);
    if (relay.through) {
        // The piece handed over was the front of these same bytes.
        relay.busy = relay.through = false;
        return {relay.written, relay.error};
    }
    if (!relay.busy) {
        relay.piece.assign(data, std::min(size, pieceSize));
        relay.busy = true;
        relay.changed.notify_all();
    }
    return {};
}

void OutputPort::writeIfReady(std::string_view text) {
    State& port = *state_;
    if (!port.relay) {
        std::size_t done = 0;
        writeWhole(port.handle, text.data(), text.size(), done);
        return;
    }
    Relay& relay = *port.relay;
    const std::lock_guard lock(relay.mutex);
    if (relay.busy && !relay.through) return;
    relay.piece.assign(text);
    relay.busy = true;
    relay.through = false;
    relay.changed.notify_all();
}

OutputWake::OutputWake() : state_(std::make_unique<State>()) {
    state_->event = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!state_->event) throw std::runtime_error("cannot create the output event");
}

OutputWake::~OutputWake() {
    ::CloseHandle(state_->event);
}

void OutputWake::wake() {
    ::SetEvent(state_->event);
}

std::vector<bool> OutputWake::wait(const std::vector<OutputPort*>& ports, bool now) {
    auto readiness = [&ports] {
        std::vector<bool> ready;
        for (const OutputPort* port : ports) {
            const std::shared_ptr<Relay>& relay = port->state_->relay;
            if (!relay) {
                ready.push_back(true);
                continue;
            }
            const std::lock_guard lock(relay->mutex);
            ready.push_back(!relay->busy || relay->through);
        }
        return ready;
    };
    std::vector<bool> ready = readiness();
    if (now || std::find(ready.begin(), ready.end(), true) != ready.end()) return ready;
    ::WaitForSingleObject(state_->event, INFINITE);
    return readiness();
}

std::string outputErrorText(int error) {
    return systemErrorText(static_cast<unsigned long>(error));
}

} // namespace korvel
