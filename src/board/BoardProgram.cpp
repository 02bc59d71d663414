#include "BoardProgram.h"

#include "BoardFiles.h"
#include "DebuggerStub.h"
#include "DeviceLink.h"
#include "DeviceOpenWatch.h"
#include "HostLine.h"
#include "MemoryOutputs.h"
#include "PowerCutSchedule.h"
#include "PseudoTerminal.h"
#include "SignalWatch.h"
#include "SimavrLog.h"
#include "SystemError.h"
#include "UartBridge.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <poll.h>
#include <random>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace korvel::board {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The chip's start-up time after any reset with the usual fuses (full-swing
// crystal, slowly rising power): the chip runs this long after the reset.
constexpr auto startUpTime = 65ms;
// How long a power cut keeps the power off.
constexpr auto powerOffTime = 100ms;
// How far the chip runs ahead of the clock at --speed real, and how much it
// runs between looks at the host at --speed max.
constexpr Cycles slice = cyclesIn(1ms);
// How often a chip the debugger holds looks at the debugger's packets.
constexpr auto debuggerLook = 2ms;
// A USB-serial adapter's frame: characters cross to and from the host only
// at its boundaries.
constexpr Cycles usbFrame = cyclesIn(1ms);

// What keeps the chip in reset, for what the board says of characters lost meanwhile.
enum class Hold { PowerUp, ResetButton, HostOpened, PowerCut };

timespec timeUntil(Clock::time_point deadline, Clock::time_point now) {
    const auto left = std::max<Clock::duration>(deadline - now, Clock::duration::zero());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    return {static_cast<time_t>(seconds.count()),
            static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
}

std::string emulatedSeconds(Cycles cycles) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.6f s",
                  std::chrono::duration<double>(timeOf(cycles)).count());
    return text.data();
}

std::uint64_t freshSeed() {
    std::random_device device;
    return (std::uint64_t{device()} << 32) | device();
}

class Board {
public:
    Board(const BoardOptions& options, const BoardFiles& files)
        : options_(options), seed_(options.seed.value_or(freshSeed())), random_(seed_),
          chip_(chipWithImages(options, files, random_)), cuts_(chip_, random_),
          uart_(chip_, options.usbFrames ? std::optional(usbFrame) : std::nullopt),
          outputs_(files.flashOut, files.eepromOut,
                   [this](const std::string& text) { report(text); }) {
        if (options.gdbPort) debugger_.emplace(chip_.avr(), *options.gdbPort);
        for (const Cycles at : options.powerCutsAt)
            cuts_.cutAt(at);
    }

    int run();

private:
    void report(const std::string& text) const {
        if (options_.quiet) return;
        tellRepeatedSimavrMessages(); // in the order things happened
        std::cerr << "korvel-board: " << text << std::endl;
    }
    void hold(Clock::time_point until, Hold cause);
    void release(Clock::time_point now);
    void reset(Clock::time_point now, Hold cause);
    void cutPower(Clock::time_point now);
    void cutPowerOnSignal();
    void lookForHost(Clock::time_point now);
    void runChip(Clock::time_point now);
    Clock::time_point wakeTime(Clock::time_point now) const;
    bool readHost();
    void lookAtHostLine();
    void sendOutput();
    void reportLosses();
    void keepStubLinesOffTheDevicePath() const;
    int end();

    const BoardOptions& options_;
    std::uint64_t seed_;
    Random random_; // what is left to chance, from seed_
    targetio::SignalWatch signals_{SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2};
    targetio::PseudoTerminal pty_;
    std::optional<targetio::DeviceLink> link_;
    std::optional<DeviceOpenWatch> opens_; // with --reset-on-open
    EmulatedChip chip_;
    PowerCutSchedule cuts_;
    UartBridge uart_;
    MemoryOutputs outputs_;
    std::optional<DebuggerStub> debugger_;
    bool hostPresent_ = false;
    bool seedTold_ = false;
    std::optional<Clock::time_point> releaseAt_; // the chip is in reset until then
    Hold holdCause_ = Hold::PowerUp;
    std::uint64_t lostWhileHeld_ = 0;            // characters the host sent meanwhile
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
    keepStubLinesOffTheDevicePath();
    // Powered up as the board starts: held for the start-up time.
    hold(Clock::now() + startUpTime, Hold::PowerUp);

    for (;;) {
        const Clock::time_point now = Clock::now();
        lookForHost(now);
        if (releaseAt_ && now >= *releaseAt_) release(now);
        if (!releaseAt_) runChip(now);
        if (cuts_.due()) cutPower(now);
        for (const std::string& text : chip_.takeReports())
            report(text);
        sendOutput();
        reportLosses();
        outputs_.settle(chip_);

        // A device nobody has open reports its hang-up without end: it is
        // looked at on every round instead (a negative descriptor is skipped).
        const int opensFd = opens_ ? opens_->fd() : -1;
        const int deviceFd = hostPresent_ ? pty_.master() : -1;
        const int debuggerFd = debugger_ ? debugger_->fd() : -1;
        std::array<pollfd, 4> fds{{{signals_.fd(), POLLIN, 0},
                                   {opensFd, POLLIN, 0},
                                   {deviceFd, POLLIN, 0},
                                   {debuggerFd, POLLIN, 0}}};
        const timespec timeout = timeUntil(wakeTime(now), now);
        if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0) {
            if (errno == EINTR) continue;
            targetio::throwSystemError("cannot wait for the host");
        }
        if (fds[0].revents & POLLIN) {
            const int signal = signals_.take();
            if (signal == SIGUSR1) {
                reset(Clock::now(), Hold::ResetButton);
                continue;
            }
            if (signal == SIGUSR2) {
                cutPowerOnSignal();
                continue;
            }
            report(std::string("stopped by ") + (signal ? strsignal(signal) : "a signal"));
            return end();
        }
        if (fds[2].revents & POLLIN) readHost();
        if (fds[3].revents & POLLIN) debugger_->serve();
    }
}

Clock::time_point Board::wakeTime(Clock::time_point now) const {
    if (releaseAt_) return *releaseAt_;
    if (chip_.heldByDebugger()) return now + debuggerLook;
    if (options_.speed == Speed::Real) return wallAnchor_ + timeOf(chip_.now() - cycleAnchor_);
    return now;
}

// The chip neither runs nor hears the line until then.
void Board::hold(Clock::time_point until, Hold cause) {
    holdCause_ = cause;
    uart_.heldInReset();
    releaseAt_ = until;
}

void Board::release(Clock::time_point now) {
    // What the host sent before this moment and the board has not read yet
    // (on a busy machine it runs late) came while the chip was held: lost
    // too, rather than handed to the chip all at once as it starts.
    pollfd device{pty_.master(), POLLIN, 0};
    while (hostPresent_ && ::poll(&device, 1, 0) > 0 && (device.revents & POLLIN) && readHost()) {
    }
    releaseAt_.reset();
    wallAnchor_ = now;
    cycleAnchor_ = chip_.now();
    if (!lostWhileHeld_) return;
    const std::string lost = std::to_string(std::exchange(lostWhileHeld_, 0)) + " character(s)";
    // A host that opens the port and writes at once (a loader's jump command
    // and ready request) writes into the start-up time of the reset its
    // opening made: the way of such boards, and the loader sends again.
    if (holdCause_ == Hold::HostOpened)
        report(lost + " the host sent as it opened the device reached the chip while it started "
                      "after the reset the opening made (--reset-on-open): lost, as on such a "
                      "board; a loader sends them again");
    else
        report(lost + " from the host arrived while the chip was held in reset: lost");
}

void Board::reset(Clock::time_point now, Hold cause) {
    chip_.reset(ResetCause::External);
    hold(now + startUpTime, cause);
}

void Board::cutPower(Clock::time_point now) {
    const Cycles at = chip_.now();
    const std::string caught = chip_.cutPower();
    cuts_.cutMade();
    hold(now + powerOffTime + startUpTime, Hold::PowerCut);
    std::string told = "power cut at " + emulatedSeconds(at) + " of the chip's clock: " + caught;
    if (!options_.seed && !std::exchange(seedTold_, true))
        told += " (--seed " + std::to_string(seed_) + " repeats what is left to chance)";
    report(told);
}

void Board::cutPowerOnSignal() {
    if (options_.powerCutsInWrites)
        cuts_.cutInComingWrite();
    else
        cuts_.cutWithin(slice);
}

void Board::lookForHost(Clock::time_point now) {
    if (opens_ && opens_->takeOpened()) reset(now, Hold::HostOpened);
    pollfd device{pty_.master(), 0, 0};
    if (::poll(&device, 1, 0) >= 0) hostPresent_ = !(device.revents & POLLHUP);
}

void Board::runChip(Clock::time_point now) {
    // Time stands still for a chip the debugger holds; it goes on from where
    // the debugger lets it go.
    if (chip_.heldByDebugger()) {
        wallAnchor_ = now;
        cycleAnchor_ = chip_.now();
    }
    if (options_.speed == Speed::Max) {
        chip_.runUntil(chip_.now() + slice);
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - wallAnchor_);
    const Cycles due = cycleAnchor_ + cyclesIn(elapsed) + slice;
    // A slow machine lets the chip fall behind; it catches up a slice at a time,
    // looking at the host in between.
    chip_.runUntil(std::min(due, chip_.now() + 10 * slice));
}

// False when nothing was read.
bool Board::readHost() {
    std::array<char, 4096> buffer{};
    const ssize_t count = ::read(pty_.master(), buffer.data(), buffer.size());
    // EIO: the host has just closed the device; the next look notices.
    if (count <= 0) return false;
    // The host sets its rate when it opens the port, just before it writes.
    lookAtHostLine();
    if (releaseAt_)
        lostWhileHeld_ += static_cast<std::uint64_t>(count);
    else
        uart_.receive({buffer.data(), static_cast<std::size_t>(count)});
    return true;
}

void Board::lookAtHostLine() {
    if (const auto line = board::readHostLine(pty_.master())) uart_.hostLineIs(*line);
}

void Board::sendOutput() {
    if (hostPresent_) lookAtHostLine();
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
    report(
        "lost " + std::to_string(lost.size()) +
        " character(s) from the host, the chip held three unread ones (two in its buffer, one in "
        "its shift register): \"" +
        shown + "\" (" + std::to_string(uart_.lostCharacters()) + " in all)");
}

// simavr's gdb stub tells on standard output when a debugger comes and goes:
// after the device's path, those lines go where the board's own do.
void Board::keepStubLinesOffTheDevicePath() const {
    if (!debugger_) return;
    if (!options_.quiet) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        return;
    }
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing < 0) return;
    ::dup2(nothing, STDOUT_FILENO);
    ::close(nothing);
}

int Board::end() {
    tellRepeatedSimavrMessages();
    outputs_.write(chip_);
    if (outputs_.failed()) return exitFailure;
    return uart_.lostCharacters() ? exitLostCharacters : exitClean;
}

} // namespace

int runBoard(const BoardOptions& options) {
    showSimavrMessages(!options.quiet);
    try {
        const BoardFiles files = readBoardFiles(options);
        Board board(options, files);
        return board.run();
    } catch (const std::exception& error) {
        if (!options.quiet) std::cerr << "korvel-board: " << error.what() << std::endl;
        return exitFailure;
    }
}

} // namespace korvel::board
