#include "SimProgram.h"

#include "DeviceLink.h"
#include "FileOutput.h"
#include "PseudoTerminal.h"
#include "SignalWatch.h"
#include "SimTarget.h"
#include "SystemError.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <iostream>
#include <optional>
#include <poll.h>
#include <random>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace korvel::sim {

namespace {

using namespace std::chrono_literals;

// How often a reset bootloader looks whether the host has set up the port yet.
constexpr SimDuration announcePollPeriod = 20ms;
// The host drops stale input right after it opens the port; announcing a moment
// later, as a target coming out of reset would, keeps the announcement from
// being dropped with it.
constexpr SimDuration announceSettle = 50ms;
// Closing the device discards what the host has not read yet, so after the
// final answer the simulator waits this long at most for the host to close it.
constexpr SimDuration lingerLimit = 2s;

// Time left until the deadline for ppoll(); null (wait without limit) when there
// is none. Nanosecond resolution keeps paced answers as punctual as the line.
const timespec* pollTimeout(std::optional<SimTime> deadline, SimTime now, timespec& storage) {
    if (!deadline) return nullptr;
    const auto left = std::max<SimDuration>(*deadline - now, SimDuration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    storage.tv_sec = static_cast<time_t>(seconds.count());
    storage.tv_nsec = static_cast<long>((left - seconds).count());
    return &storage;
}

SimConfig configFor(const SimOptions& options) {
    SimConfig config = options.config;
    config.seed = options.seed ? *options.seed : std::random_device{}();
    return config;
}

class Simulator {
public:
    explicit Simulator(const SimOptions& options)
        : options_(options),
          target_(configFor(options), [this](const std::string& event) { report(event); }) {}

    int run();

private:
    void report(const std::string& event) const {
        if (!options_.quiet) std::cerr << "korvel-sim: " << event << std::endl;
    }
    void watchForHost(SimTime now);
    ssize_t readHost(); // the number of bytes read
    void readPendingHost();
    void writeDueOutput(SimTime now);
    void writeImages();
    void lingerForHost();
    int cleanEnd() { return imagesFailed_ ? exitFailure : exitClean; }

    const SimOptions& options_;
    targetio::SignalWatch signals_;
    targetio::PseudoTerminal pty_;
    std::optional<targetio::DeviceLink> link_;
    std::optional<targetio::ByteLog> log_;
    SimTarget target_;
    std::string unsent_;                // due answers the device has not taken yet
    std::optional<SimTime> hostSeenAt_; // when the host first set up the port
    bool imagesFailed_ = false;
};

int Simulator::run() {
    // Paced answers are due to the microsecond; the default timer slack of 50 us
    // would make every one of them late by about that much.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    pty_.makeRaw();
    if (options_.link) link_.emplace(*options_.link, pty_.devicePath());
    if (options_.log) log_.emplace(*options_.log);
    std::cout << pty_.devicePath() << std::endl;
    if (options_.announceNow) target_.announce(SimClock::now());

    for (;;) {
        const SimTime now = SimClock::now();
        target_.advance(now);
        if (target_.awaitingAnnouncement()) watchForHost(now);
        // The images are on disk before the file's last answer goes out, so a
        // host that reads them once it has the answer finds them complete.
        if (target_.takeImagesChanged()) writeImages();
        writeDueOutput(now);
        if (target_.vanished()) {
            pty_.close();
            report("device vanished");
            writeImages();
            return exitVanished;
        }
        if (target_.finished() && !target_.hasPendingOutput() && unsent_.empty()) {
            lingerForHost();
            writeImages();
            return cleanEnd();
        }

        std::optional<SimTime> deadline = target_.nextDeadline();
        if (target_.awaitingAnnouncement()) {
            const SimTime look =
                hostSeenAt_ ? *hostSeenAt_ + announceSettle : now + announcePollPeriod;
            deadline = std::min(deadline.value_or(SimTime::max()), look);
        }
        const short deviceEvents = static_cast<short>(POLLIN | (unsent_.empty() ? 0 : POLLOUT));
        std::array<pollfd, 2> fds{{{signals_.fd(), POLLIN, 0}, {pty_.master(), deviceEvents, 0}}};
        timespec timeout{};
        if (::ppoll(fds.data(), fds.size(), pollTimeout(deadline, now, timeout), nullptr) < 0) {
            if (errno == EINTR) continue;
            targetio::throwSystemError("cannot wait for the host");
        }
        if (fds[0].revents & POLLIN) {
            // Bytes the host wrote before the signal came were received: they
            // belong in the log and the images, however late we are to read them.
            readPendingHost();
            const int signal = signals_.take();
            report(std::string("stopped by ") + (signal ? strsignal(signal) : "a signal"));
            writeImages();
            return cleanEnd();
        }
        if (fds[1].revents & POLLIN) {
            readHost();
        } else if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            throw std::runtime_error("the pseudo-terminal failed");
        }
    }
}

void Simulator::watchForHost(SimTime now) {
    if (!hostSeenAt_ && pty_.hostChangedSettings()) hostSeenAt_ = now;
    if (hostSeenAt_ && now >= *hostSeenAt_ + announceSettle) target_.announce(now);
}

void Simulator::readPendingHost() {
    for (;;) {
        pollfd device{pty_.master(), POLLIN, 0};
        if (::poll(&device, 1, 0) <= 0 || !(device.revents & POLLIN) || readHost() <= 0) return;
    }
}

ssize_t Simulator::readHost() {
    std::array<char, 4096> buffer{};
    const ssize_t count = ::read(pty_.master(), buffer.data(), buffer.size());
    if (count < 0) {
        if (errno == EAGAIN || errno == EINTR) return 0;
        targetio::throwSystemError("cannot read from the host");
    }
    const std::string_view bytes(buffer.data(), static_cast<std::size_t>(count));
    if (log_) log_->append(bytes);
    target_.receive(bytes, SimClock::now());
    return count;
}

void Simulator::writeDueOutput(SimTime now) {
    unsent_ += target_.takeDueOutput(now);
    while (!unsent_.empty()) {
        const ssize_t written = ::write(pty_.master(), unsent_.data(), unsent_.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return; // the device is full; poll says when it has room
            targetio::throwSystemError("cannot write to the host");
        }
        unsent_.erase(0, static_cast<std::size_t>(written));
    }
}

void Simulator::writeImages() {
    const auto write = [this](const std::optional<std::filesystem::path>& path,
                              const hex::MemoryImage& image) {
        if (!path) return;
        try {
            targetio::writeFileAtomically(*path, image.toBinary());
        } catch (const std::exception& error) {
            std::cerr << "korvel-sim: " << error.what() << std::endl;
            imagesFailed_ = true;
        }
    };
    write(options_.flashOut, target_.flash());
    write(options_.eepromOut, target_.eeprom());
}

void Simulator::lingerForHost() {
    pty_.releaseDevice();
    // No events asked of the device: only its hang-up (the host closed it) or a signal wake us.
    std::array<pollfd, 2> fds{{{signals_.fd(), POLLIN, 0}, {pty_.master(), 0, 0}}};
    timespec limit{};
    ::ppoll(fds.data(), fds.size(),
            pollTimeout(SimClock::now() + lingerLimit, SimClock::now(), limit), nullptr);
}

} // namespace

int runSimulator(const SimOptions& options) {
    try {
        Simulator simulator(options);
        return simulator.run();
    } catch (const std::exception& error) {
        std::cerr << "korvel-sim: " << error.what() << std::endl;
        return exitFailure;
    }
}

} // namespace korvel::sim
