#include "SignalChannel.h"

#include "SignalChannelEnds.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace korvel {

namespace {

struct Routing {
    Routing(const SignalChannel& channel, std::initializer_list<int> routed)
        : channel(channel), routed(routed),
          released(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Routing() { ::CloseHandle(released); }
    Routing(const Routing&) = delete;
    Routing& operator=(const Routing&) = delete;

    const SignalChannel& channel;
    std::vector<int> routed;
    HANDLE released; // set when the route goes: the program has finished its ending
};

// The one value the console control handler, in a thread of Windows' own, may
// reach; shared, as a handler may still run when the route goes.
std::shared_ptr<Routing> routing;

int signalFor(DWORD controlEvent) {
    switch (controlEvent) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_CLOSE_EVENT:
        return SIGHUP;
    case CTRL_BREAK_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return SIGTERM;
    default:
        return 0;
    }
}

// How long a closing console lets the program end as it should: Windows ends
// it anyway once this handler returns, and at the latest after five seconds.
constexpr DWORD closingGrace = 4000;

BOOL WINAPI onConsoleControl(DWORD controlEvent) {
    const std::shared_ptr<Routing> route = std::atomic_load(&routing);
    const int signal = signalFor(controlEvent);
    if (route == nullptr || signal == 0 ||
        std::find(route->routed.begin(), route->routed.end(), signal) == route->routed.end())
        return FALSE;
    route->channel.send(signal);
    if (controlEvent != CTRL_C_EVENT && controlEvent != CTRL_BREAK_EVENT)
        ::WaitForSingleObject(route->released, closingGrace);
    return TRUE;
}

} // namespace

SignalChannel::SignalChannel() : ends_(std::make_unique<Ends>()) {
    ends_->event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ends_->event == nullptr) throw std::runtime_error("cannot create the signal event");
}

SignalChannel::~SignalChannel() {
    ::CloseHandle(ends_->event);
}

void SignalChannel::send(int signal) const {
    const std::lock_guard lock(ends_->mutex);
    ends_->waiting.push_back(static_cast<char>(signal));
    ::SetEvent(ends_->event);
}

int SignalChannel::receive(char* bytes, int size) const {
    const std::lock_guard lock(ends_->mutex);
    const auto taken = std::min(ends_->waiting.size(), static_cast<std::size_t>(size));
    std::copy_n(ends_->waiting.begin(), taken, bytes);
    ends_->waiting.erase(0, taken);
    if (ends_->waiting.empty()) ::ResetEvent(ends_->event);
    return static_cast<int>(taken);
}

struct SignalRoute::Saved {
    std::shared_ptr<Routing> routing;
};

SignalRoute::SignalRoute(const SignalChannel& channel, std::initializer_list<int> routed)
    : saved_(std::make_unique<Saved>(Saved{std::make_shared<Routing>(channel, routed)})) {
    std::atomic_store(&routing, saved_->routing);
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

SignalRoute::~SignalRoute() {
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
    std::atomic_store(&routing, std::shared_ptr<Routing>());
    ::SetEvent(saved_->routing->released);
}

} // namespace korvel
