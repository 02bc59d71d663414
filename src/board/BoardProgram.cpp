#include "BoardProgram.h"

#include "Chip.h"
#include "DeviceLink.h"
#include "DeviceOpenWatch.h"
#include "FirmwareFiles.h"
#include "IntelHex.h"
#include "MemoryOutputs.h"
#include "PseudoTerminal.h"
#include "SignalWatch.h"
#include "SystemError.h"
#include "UartBridge.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <poll.h>
#include <string.h>
#include <sys/prctl.h>

extern "C" {
#include <sim_avr.h>
}

namespace korvel::board {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The chip's start-up time after any reset with the usual fuses (full-swing
// crystal, slowly rising power): the chip runs this long after the reset.
constexpr auto startUpTime = 65ms;
// How far the chip runs ahead of the clock at --speed real, and how much it
// runs between looks at the host at --speed max.
constexpr Cycles slice = Chip::cyclesIn(1ms);

sim::MemoryImage readHex(const std::filesystem::path& path, const std::string& what) {
    sim::DecodedHex decoded = sim::decodeIntelHexFile(path);
    if (decoded.error) {
        std::string where = path.string();
        if (decoded.error->line) where += ", line " + std::to_string(decoded.error->line);
        throw ChipError("the " + what + " " + where + ": " + decoded.error->message);
    }
    return std::move(decoded.image);
}

struct Images {
    sim::MemoryImage bootloader;
    sim::MemoryImage application;
    sim::MemoryImage eeprom;
};

Images readImages(const BoardOptions& options) {
    Images images;
    images.bootloader = readHex(options.bootloader.value_or(defaultBootloader()), "bootloader");
    if (options.flash) images.application = readHex(*options.flash, "application");
    if (options.eeprom) images.eeprom = readHex(*options.eeprom, "EEPROM file");
    return images;
}

timespec timeUntil(Clock::time_point deadline, Clock::time_point now) {
    const auto left = std::max<Clock::duration>(deadline - now, Clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    return {static_cast<time_t>(seconds.count()),
            static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
}

class Board {
public:
    Board(const BoardOptions& options, const Images& images)
        : options_(options), chip_(images.bootloader, images.application, images.eeprom),
          uart_(chip_), outputs_(options.flashOut, options.eepromOut,
                                 [this](const std::string& text) { report(text); }) {}

    int run();

private:
    void report(const std::string& text) const {
        if (!options_.quiet) std::cerr << "korvel-board: " << text << std::endl;
    }
    void pressReset(ResetCause cause, Clock::time_point now);
    void lookForHost(Clock::time_point now);
    void runChip(Clock::time_point now);
    Clock::time_point wallTimeOf(Cycles cycle) const;
    void readHost();
    void sendOutput();
    void reportLosses();
    int end();

    const BoardOptions& options_;
    sim::SignalWatch signals_{SIGINT, SIGTERM, SIGHUP, SIGUSR1};
    sim::PseudoTerminal pty_;
    std::optional<sim::DeviceLink> link_;
    std::optional<DeviceOpenWatch> opens_; // with --reset-on-open
    Chip chip_;
    UartBridge uart_;
    MemoryOutputs outputs_;
    bool hostPresent_ = false;
    std::optional<Clock::time_point> releaseAt_; // the chip is in reset until then
    Clock::time_point wallAnchor_;               // the clock's time of...
    Cycles cycleAnchor_ = 0;                     // ...this cycle, at --speed real
};

int Board::run() {
    // The chip's characters are due to the microsecond at --speed real.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    // Raw before anyone opens the device; then only the host holds it open, so
    // the device reports a hang-up whenever no host has it.
    pty_.makeRaw();
    pty_.releaseDevice();
    if (options_.resetOnOpen) opens_.emplace(pty_.devicePath());
    if (options_.link) link_.emplace(*options_.link, pty_.devicePath());
    std::cout << pty_.devicePath() << std::endl;
    pressReset(ResetCause::PowerOn, Clock::now());

    for (;;) {
        const Clock::time_point now = Clock::now();
        lookForHost(now);
        if (releaseAt_ && now >= *releaseAt_) {
            releaseAt_.reset();
            wallAnchor_ = now;
            cycleAnchor_ = chip_.now();
        }
        if (!releaseAt_) runChip(now);
        uart_.keepLineMoving();
        if (auto halt = chip_.takeHaltReport()) report(*halt);
        sendOutput();
        reportLosses();
        outputs_.settle(chip_);

        Clock::time_point wakeAt = now;
        if (releaseAt_)
            wakeAt = *releaseAt_;
        else if (options_.speed == Speed::Real)
            wakeAt = wallTimeOf(chip_.now());
        // A device nobody has open reports its hang-up without end: it is
        // looked at on every round instead (a negative descriptor is skipped).
        const int opensFd = opens_ ? opens_->fd() : -1;
        const int deviceFd = hostPresent_ ? pty_.master() : -1;
        std::array<pollfd, 3> fds{
            {{signals_.fd(), POLLIN, 0}, {opensFd, POLLIN, 0}, {deviceFd, POLLIN, 0}}};
        const timespec timeout = timeUntil(wakeAt, now);
        if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0) {
            if (errno == EINTR) continue;
            sim::throwSystemError("cannot wait for the host");
        }
        if (fds[0].revents & POLLIN) {
            const int signal = signals_.take();
            if (signal == SIGUSR1) {
                pressReset(ResetCause::External, Clock::now());
                continue;
            }
            report(std::string("stopped by ") + (signal ? strsignal(signal) : "a signal"));
            return end();
        }
        if (fds[2].revents & POLLIN) readHost();
    }
}

void Board::pressReset(ResetCause cause, Clock::time_point now) {
    chip_.reset(cause);
    uart_.chipReset();
    releaseAt_ = now + startUpTime;
}

void Board::lookForHost(Clock::time_point now) {
    if (opens_ && opens_->takeOpened()) pressReset(ResetCause::External, now);
    pollfd device{pty_.master(), 0, 0};
    if (::poll(&device, 1, 0) >= 0) hostPresent_ = !(device.revents & POLLHUP);
}

void Board::runChip(Clock::time_point now) {
    if (options_.speed == Speed::Max) {
        chip_.runUntil(chip_.now() + slice);
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - wallAnchor_);
    const Cycles due = cycleAnchor_ + Chip::cyclesIn(elapsed) + slice;
    // A slow machine lets the chip fall behind; it catches up a slice at a time,
    // looking at the host in between.
    chip_.runUntil(std::min(due, chip_.now() + 10 * slice));
}

Clock::time_point Board::wallTimeOf(Cycles cycle) const {
    return wallAnchor_ + Chip::timeOf(cycle - cycleAnchor_);
}

void Board::readHost() {
    std::array<char, 4096> buffer{};
    const ssize_t count = ::read(pty_.master(), buffer.data(), buffer.size());
    if (count > 0) uart_.receive({buffer.data(), static_cast<std::size_t>(count)});
    // EIO: the host has just closed the device; the next look notices.
}

void Board::sendOutput() {
    const std::string output = uart_.takeOutput();
    // What the chip sends while nobody listens, or faster than the host takes
    // it, is gone, as on a real line.
    if (output.empty() || !hostPresent_) return;
    [[maybe_unused]] const ssize_t written = ::write(pty_.master(), output.data(), output.size());
}

void Board::reportLosses() {
    const std::string lost = uart_.takeLost();
    if (lost.empty()) return;
    std::string shown;
    for (const char c : lost) {
        const auto byte = static_cast<unsigned char>(c);
        std::array<char, 8> escaped{};
        std::snprintf(escaped.data(), escaped.size(), "\\x%02X", byte);
        shown += byte >= 0x20 && byte < 0x7F && byte != '\\' ? std::string(1, c) : escaped.data();
    }
    report("lost " + std::to_string(lost.size()) +
           " character(s) from the host, the chip had two unread ones waiting: \"" + shown +
           "\" (" + std::to_string(uart_.lostCharacters()) + " in all)");
}

int Board::end() {
    outputs_.write(chip_);
    if (outputs_.failed()) return exitFailure;
    return uart_.lostCharacters() ? exitLostCharacters : exitClean;
}

// simavr's messages go to standard error, as the board's own do; only its
// errors and warnings, and none with --quiet.
void logSimavr(avr_t*, int level, const char* format, va_list arguments) {
    if (level > LOG_WARNING) return;
    std::fputs("korvel-board: simavr: ", stderr);
    std::vfprintf(stderr, format, arguments);
}

void logNothing(avr_t*, int, const char*, va_list) {}

} // namespace

int runBoard(const BoardOptions& options) {
    avr_global_logger_set(options.quiet ? logNothing : logSimavr);
    try {
        const Images images = readImages(options);
        Board board(options, images);
        return board.run();
    } catch (const std::exception& error) {
        if (!options.quiet) std::cerr << "korvel-board: " << error.what() << std::endl;
        return exitFailure;
    }
}

} // namespace korvel::board
