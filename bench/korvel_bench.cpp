// Measures korvel-load against the reference loop over pseudo-terminals served
// by korvel-sim, our bootloader on the emulated board, and both against avrdude
// with optiboot there; prints one table. Never part of the test run.
#include "HexCheck.h"
#include "HexRecords.h"
#include "IntelHex.h"
#include "UniqueFd.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Run {
    double wall = 0;   // seconds
    double cpu = 0;    // user + system seconds
    long maxRssKb = 0; // peak resident size
};

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
}

pid_t spawn(const std::vector<std::string>& argv, int stdoutFd = -1, int stderrFd = -1) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

// A file to write a child's output to, emptied.
int createFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path.string());
    return fd;
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// korvel-sim (or korvel-board) for one run; stopped when it goes out of scope.
// Quiet, unless its diagnostics are to go to `log`.
class Sim {
public:
    Sim(const fs::path& bin, const std::vector<std::string>& extra,
        const char* program = "korvel-sim", const fs::path& log = {}) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> argv = {(bin / program).string()};
        if (log.empty()) argv.push_back("--quiet");
        argv.insert(argv.end(), extra.begin(), extra.end());
        const korvel::UniqueFd logFd(log.empty() ? -1 : createFile(log));
        pid_ = spawn(argv, out[1], logFd.get());
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        close(out[0]);
        if (line.empty()) throw std::runtime_error(std::string(program) + " printed no device");
        device_ = line;
    }
    ~Sim() { stop(); }
    const std::string& device() const { return device_; }

    // Ends the program (it writes its memory files on the way) and says how
    // it ended: its exit status, or -1 when it did not exit by itself.
    int stop() {
        if (pid_ != 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = 0;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return status_;
    }

private:
    pid_t pid_ = 0;
    int status_ = -1;
    std::string device_;
};

Run measure(const std::vector<std::string>& argv, int devNull, int expectedStatus = 0,
            int stderrFd = -1) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawn(argv, devNull, stderrFd);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != expectedStatus)
        throw std::runtime_error(argv[0] + " ended with status " +
                                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1));
    return {std::chrono::duration<double>(end - start).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
}

std::string hexFile(const fs::path& dir, int dataRecords) {
    using namespace korvel::testing;
    HexBytes data;
    for (int r = 0; r < dataRecords; ++r)
        for (int b = 0; b < 16; ++b)
            data.push_back(static_cast<std::uint8_t>(r * 31 + b));
    const fs::path path = dir / ("fw-" + std::to_string(dataRecords) + ".hex");
    std::ofstream(path, std::ios::binary)
        << hexLines(hexFileRecords(data, {.upper = UpperAddress::FromTheStart}));
    return path.string();
}

int lineCount(const std::string& file) {
    std::ifstream in(file);
    return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
}

enum class Host { Reference, Loader, Window };

const char* nameOf(Host host) {
    switch (host) {
    case Host::Reference:
        return "reference";
    case Host::Loader:
        return "korvel-load";
    case Host::Window:
        return "window";
    }
    return "";
}

// Medians over rounds: wall time, CPU share and the largest peak resident size.
struct Summary {
    double wall = 0;
    double cpuShare = 0;
    long maxRssKb = 0;
    std::vector<double> walls; // round by round
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Bench {
    fs::path bin;
    fs::path dir;
    int devNull;
    int rounds;

    std::vector<std::string> simArgs(int baud) const {
        std::vector<std::string> args = {"--flash-size", std::to_string(1024 * 1024)};
        if (baud > 0) {
            args.push_back("--baud");
            args.push_back(std::to_string(baud));
        }
        return args;
    }

    // One download of `file` by `host` into a fresh korvel-sim; without a rate
    // the target answers at once and the host still asks for 115200.
    Run once(Host host, const std::string& file, int baud) const {
        Sim sim(bin, simArgs(baud));
        const std::string rate = std::to_string(baud > 0 ? baud : 115200);
        switch (host) {
        case Host::Reference:
            return measure({(bin / "reference_loop").string(), sim.device(), rate, file}, devNull);
        case Host::Loader:
            return measure({(bin / "korvel-load").string(), "--port", sim.device(), "--flash", file,
                            "--baud", rate, "--on-line-error", "stop", "--quiet"},
                           devNull);
        case Host::Window:
            return windowDownload(sim.device(), rate, file);
        }
        throw std::logic_error("unknown host");
    }

    // The window's own figures, from its click to its outcome; the peak
    // resident size is the whole program's.
    Run windowDownload(const std::string& device, const std::string& rate,
                       const std::string& file) const {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        Run whole;
        try {
            whole = measure({(bin / "korvel_window_bench").string(), device, rate, file}, out[1]);
        } catch (...) {
            close(out[0]);
            close(out[1]);
            throw;
        }
        close(out[1]);
        char text[128] = {};
        const ssize_t n = read(out[0], text, sizeof text - 1);
        close(out[0]);
        Run download{0, 0, whole.maxRssKb};
        if (n <= 0 || std::sscanf(text, "%lf %lf", &download.wall, &download.cpu) != 2)
            throw std::runtime_error("korvel_window_bench printed no figures");
        return download;
    }

    // Instructions korvel-load executes for one download, counted by callgrind;
    // nothing when valgrind cannot be run.
    std::optional<long long> instructions(const std::string& file) const {
        Sim sim(bin, simArgs(0));
        const fs::path log = dir / "callgrind.log";
        try {
            measure({"/usr/bin/valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                     "--log-file=" + log.string(), (bin / "korvel-load").string(), "--port",
                     sim.device(), "--flash", file, "--baud", "115200", "--on-line-error", "stop",
                     "--quiet"},
                    devNull);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            const auto at = line.find("Collected : ");
            if (at != std::string::npos) return std::stoll(line.substr(at + 12));
        }
        return std::nullopt;
    }

    // One korvel-load downloading `file` into `boards` paced targets at once;
    // `faults` go to the targets in order (an empty one for none).
    Run boardsOnce(int boards, const std::string& file, int baud,
                   const std::vector<std::string>& faults = {}, int expectedStatus = 0) const {
        std::vector<std::unique_ptr<Sim>> sims;
        std::vector<std::string> argv = {(bin / "korvel-load").string(), "--flash", file, "--baud",
                                         std::to_string(baud),           "--quiet"};
        for (int board = 0; board < boards; ++board) {
            std::vector<std::string> args = simArgs(baud);
            if (static_cast<std::size_t>(board) < faults.size() && !faults[board].empty()) {
                args.push_back("--fault");
                args.push_back(faults[board]);
            }
            sims.push_back(std::make_unique<Sim>(bin, args));
            argv.push_back("--port");
            argv.push_back(sims.back()->device());
        }
        // Several boards print one line each even when quiet.
        return measure(argv, devNull, expectedStatus, devNull);
    }

    // Seconds from the moment korvel-sim has gone (its device with it) until
    // korvel-load, waiting for the bootloader to announce itself, ends.
    double lostWhileWaiting(const std::string& file) const {
        auto sim = std::make_unique<Sim>(bin, simArgs(0)); // an application that never announces
        const pid_t load = spawn({(bin / "korvel-load").string(), "--port", sim->device(),
                                  "--flash", file, "--wait", "--quiet"},
                                 devNull, devNull);
        std::this_thread::sleep_for(std::chrono::seconds(1)); // well into its wait
        sim.reset();
        const auto gone = std::chrono::steady_clock::now();
        int status = 0;
        waitpid(load, &status, 0);
        const auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 5)
            throw std::runtime_error("korvel-load did not end as for a lost target");
        return std::chrono::duration<double>(end - gone).count();
    }

    // The hosts take turns round by round, so that what else the machine is
    // doing falls on all of them alike; each gets the median of its rounds.
    std::map<Host, Summary> compare(const std::vector<Host>& hosts, const std::string& file,
                                    int baud, int roundsHere = 0) const {
        std::map<Host, std::vector<Run>> runs;
        // Each round starts with another host: whichever runs second after a
        // download was measured a few per cent slower, whatever it was.
        for (int i = 0; i < (roundsHere > 0 ? roundsHere : rounds); ++i)
            for (std::size_t k = 0; k < hosts.size(); ++k) {
                const Host host = hosts[(k + static_cast<std::size_t>(i)) % hosts.size()];
                runs[host].push_back(once(host, file, baud));
            }
        std::map<Host, Summary> result;
        for (const auto& [host, list] : runs) {
            std::vector<double> walls, shares;
            long rss = 0;
            for (const Run& r : list) {
                walls.push_back(r.wall);
                shares.push_back(r.cpu / r.wall);
                rss = std::max(rss, r.maxRssKb);
            }
            result[host] = {median(walls), median(shares), rss, walls};
        }
        return result;
    }
};
void row(const std::string& what, const std::string& figure, const std::string& target, bool met) {
    std::printf("| %-58s | %-26s | %-14s | %-4s |\n", what.c_str(), figure.c_str(), target.c_str(),
                met ? "met" : "MISS");
}

std::string fmt(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The median over rounds of a's wall time over b's in the same round: each
// pair ran back to back, under much the same load from elsewhere.
double pairedRatio(const Summary& a, const Summary& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.walls.size() && i < b.walls.size(); ++i)
        ratios.push_back(a.walls[i] / b.walls[i]);
    return median(ratios);
}

// Several boards at once: each board's rate against a single board's, and
// korvel-load's CPU per board, paced at both rates; then three boards with the
// second unplugged midway against one board.
void benchBoards(const Bench& bench, bool quick,
                 const std::function<void(const std::string&, const std::string&,
                                          const std::string&, bool)>& check) {
    const int rounds = quick ? 1 : 3;
    for (const int baud : {19200, 115200}) {
        const int records = baud == 115200 ? (quick ? 499 : 999) : (quick ? 99 : 199);
        const std::string file = hexFile(bench.dir, records);
        const int lines = lineCount(file);
        const std::string at = " at " + std::to_string(baud);
        std::map<int, std::vector<Run>> runs;
        // Counts take turns round by round, like the hosts above.
        const std::vector<int> counts = {1, 4, 8};
        for (int round = 0; round < rounds; ++round)
            for (std::size_t k = 0; k < counts.size(); ++k) {
                const int boards = counts[(k + static_cast<std::size_t>(round)) % counts.size()];
                runs[boards].push_back(bench.boardsOnce(boards, file, baud));
            }
        std::map<int, double> wall, share;
        for (const auto& [boards, list] : runs) {
            std::vector<double> walls, shares;
            for (const Run& r : list) {
                walls.push_back(r.wall);
                shares.push_back(r.cpu / r.wall / boards);
            }
            wall[boards] = median(walls);
            share[boards] = median(shares);
        }
        for (const int boards : counts) {
            const double rate = lines / wall[boards];
            const double ofOne = wall[1] / wall[boards];
            const bool judged = boards == 8 && baud == 115200;
            check("7. " + std::to_string(boards) + (boards == 1 ? " board" : " boards") + at +
                      ": rate of each (lines/s)",
                  fmt("%.1f", rate) + " = " + fmt("%.3f", ofOne) + " of one",
                  judged ? ">= 0.95 of one" : "information", !judged || ofOne >= 0.95);
            check("7. " + std::to_string(boards) + (boards == 1 ? " board" : " boards") + at +
                      ": CPU per board (cores)",
                  fmt("%.4f", share[boards]), "<= 0.05", share[boards] <= 0.05);
        }
    }
    // Three boards at 19200, the second unplugged at its 50th record.
    const std::string file = hexFile(bench.dir, quick ? 99 : 199);
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const Run one = bench.boardsOnce(1, file, 19200);
        const Run three = bench.boardsOnce(3, file, 19200, {"", "vanish:50", ""}, 5);
        ratios.push_back(three.wall / one.wall);
    }
    const double ratio = median(ratios);
    check("8. three boards at 19200, one unplugged, against one board", fmt("%.2f x", ratio),
          "<= 1.3 x", ratio <= 1.3);
}

// A target that goes away: korvel-load ends at once, not after the 2 to 3
// seconds it would wait for a silent line.
void benchLostTarget(const Bench& bench, bool quick,
                     const std::function<void(const std::string&, const std::string&,
                                              const std::string&, bool)>& check) {
    const int rounds = quick ? 1 : 3;
    const std::string file = hexFile(bench.dir, 19);
    std::vector<double> transfer, waiting;
    for (int round = 0; round < rounds; ++round) {
        transfer.push_back(bench.boardsOnce(1, file, 19200, {"vanish:5"}, 5).wall);
        waiting.push_back(bench.lostWhileWaiting(file));
    }
    check("9. unplugged at record 5: korvel-load's whole run (s)", fmt("%.3f", median(transfer)),
          "< 2 s, no wait", median(transfer) < 2);
    check("9. gone during the wait for it: until korvel-load ends (s)",
          fmt("%.3f", median(waiting)), "< 2 s, no wait", median(waiting) < 2);
}

// The Intel HEX check every download makes before the port opens: its time on
// the largest file a download can send, against that file's time on the wire
// at 115200 baud (10 bits a character, the records alone, no turnaround).
void benchHexCheck(const Bench& bench, bool quick,
                   const std::function<void(const std::string&, const std::string&,
                                            const std::string&, bool)>& check) {
    // 32,758 data records, 8 extended addresses and the end: 32,767 lines.
    const std::string file = hexFile(bench.dir, 32758);
    std::vector<double> times;
    for (int round = 0; round < (quick ? 1 : 7); ++round) {
        const auto start = std::chrono::steady_clock::now();
        const korvel::HexFileCheck result = korvel::checkHexFile(file);
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!result.allRecords || !result.problems.empty())
            throw std::runtime_error("the bench's own file failed the check");
    }
    std::ifstream in(file, std::ios::binary);
    const auto bytes = std::count_if(std::istreambuf_iterator<char>(in), {},
                                     [](char c) { return c != '\r' && c != '\n'; });
    const double wire = static_cast<double>(bytes) * 10 / 115200;
    const double share = median(times) / wire;
    check("10. HEX check, " + std::to_string(lineCount(file)) + " lines (ms)",
          fmt("%.1f", median(times) * 1e3) + " = " + fmt("%.3f", share * 100) + " % of " +
              fmt("%.0f", wire) + " s",
          "< 5 % of wire", share < 0.05);
}

// Our bootloader on the emulated chip (korvel-board, in step with the clock) at
// 115200: lines per second beside korvel-sim paced at the same rate and the
// line's limit, start-up and handshake included. Each 128-byte flash page
// takes the chip 8.5 ms, written while the next lines arrive.
void benchEmulatedChip(const Bench& bench, bool quick,
                       const std::function<void(const std::string&, const std::string&,
                                                const std::string&, bool)>& check) {
    // 16 KiB at most: below the boot section.
    const std::string file = hexFile(bench.dir, quick ? 199 : 1023);
    const int lines = lineCount(file);
    const double limit = 115200 / 10.0 / (43 + 1);
    const std::string bootloader =
        (bench.bin / ".." / "firmware" / "korvel-boot-standard-115200.hex").string();
    const std::string loader = (bench.bin / "korvel-load").string();
    std::vector<double> chip, sim;
    for (int round = 0; round < (quick ? 1 : 3); ++round) {
        {
            Sim board(bench.bin, {"--reset-on-open", "--bootloader", bootloader}, "korvel-board");
            chip.push_back(lines /
                           measure({loader, "--port", board.device(), "--wait", "--flash", file,
                                    "--baud", "115200", "--on-line-error", "stop", "--quiet"},
                                   bench.devNull, 0, bench.devNull)
                               .wall);
        }
        Sim paced(bench.bin, bench.simArgs(115200));
        sim.push_back(lines / measure({loader, "--port", paced.device(), "--flash", file, "--baud",
                                       "115200", "--on-line-error", "stop", "--quiet"},
                                      bench.devNull, 0, bench.devNull)
                                  .wall);
    }
    const std::string of = " lines (lines/s)";
    check("11. our bootloader on korvel-board, 115200, " + std::to_string(lines) + of,
          fmt("%.1f", median(chip)) + " = " + fmt("%.3f", median(chip) / limit) + " of limit",
          "information", true);
    check("    korvel-sim paced alike, " + std::to_string(lines) + of,
          fmt("%.1f", median(sim)) + " = " + fmt("%.3f", median(sim) / limit) + " of limit",
          "information", true);
    check("    the line's limit, 16-byte records, 8N1 (lines/s)", fmt("%.1f", limit), "information",
          true);
}

// Lines per second of a download from its trace (korvel-load --trace): from
// the first record sent to the end-of-file answer, so that starting the
// program and the handshake do not count.
double tracedRate(const fs::path& trace, int lines) {
    std::ifstream in(trace);
    std::optional<double> firstRecord, fileEnd;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        double seconds = 0;
        std::string port, direction, firstByte;
        fields >> seconds >> port >> direction >> firstByte;
        if (direction == "TX" && firstByte == "3A" && !firstRecord) firstRecord = seconds;
        // The end-of-file answer is the only verdict with a '#' (23).
        if (direction == "RX" && firstRecord &&
            (" " + line + " ").find(" 23 ") != std::string::npos)
            fileEnd = seconds;
    }
    if (!firstRecord || !fileEnd) throw std::runtime_error("no download in " + trace.string());
    return lines / (*fileEnd - *firstRecord);
}

// Our bootloader on korvel-board in step with the clock: a first download,
// which writes every page, against a second one of the same file, which
// writes none, into the same board, at 19200 and 115200. The writes are
// hidden behind the line when the first comes close to the second.
void benchWritesBehindTheLine(const Bench& bench, bool quick,
                              const std::function<void(const std::string&, const std::string&,
                                                       const std::string&, bool)>& check) {
    // 1,900 records of 16 bytes: 30,400 bytes, up to the boot section at 0x7800.
    const std::string file = hexFile(bench.dir, quick ? 399 : 1900);
    const int lines = lineCount(file);
    const fs::path trace = bench.dir / "writes.trace";
    for (const int baud : {115200, 19200}) {
        const std::string rate = std::to_string(baud);
        const std::string bootloader =
            (bench.bin / ".." / "firmware" / ("korvel-boot-standard-" + rate + ".hex")).string();
        std::vector<double> first, second, ratios;
        for (int round = 0; round < (quick ? 1 : 3); ++round) {
            Sim board(bench.bin, {"--reset-on-open", "--bootloader", bootloader}, "korvel-board");
            std::vector<double> rates;
            for (int download = 0; download < 2; ++download) {
                fs::remove(trace);
                measure({(bench.bin / "korvel-load").string(), "--port", board.device(), "--wait",
                         "--flash", file, "--baud", rate, "--on-line-error", "stop", "--quiet",
                         "--trace", trace.string()},
                        bench.devNull, 0, bench.devNull);
                rates.push_back(tracedRate(trace, lines));
            }
            first.push_back(rates[0]);
            second.push_back(rates[1]);
            ratios.push_back(rates[0] / rates[1]);
        }
        const double limit = baud / 10.0 / (43 + 1);
        check("13. first download at " + rate + ", " + std::to_string(lines) + " lines (lines/s)",
              fmt("%.1f", median(first)) + " = " + fmt("%.3f", median(first) / limit) + " of limit",
              "information", true);
        check("    same file again, no page written (lines/s)",
              fmt("%.1f", median(second)) + " = " + fmt("%.3f", median(second) / limit) +
                  " of limit",
              "information", true);
        check("    first over second, round by round", fmt("%.3f", median(ratios)), ">= 0.95",
              median(ratios) >= 0.95);
    }
}

// From SIGTERM to the end of korvel-board (its memory files written), in ms:
// a board started with `args`, running for `runFor`, with korvel-load sending
// `file` into it meanwhile when one is given.
double boardStopTime(const Bench& bench, const std::vector<std::string>& args,
                     std::chrono::milliseconds runFor, const std::string& file = {}) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    std::vector<std::string> argv = {(bench.bin / "korvel-board").string(), "--flash-out",
                                     (bench.dir / "stop-flash.bin").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const int log = ::open((bench.dir / "stop.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const pid_t board = spawn(argv, out[1], log);
    close(out[1]);
    close(log);
    std::string device;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        device.push_back(c);
    close(out[0]);
    pid_t load = 0;
    if (!file.empty())
        load = spawn({(bench.bin / "korvel-load").string(), "--port", device, "--wait", "--flash",
                      file, "--on-line-error", "stop", "--quiet"},
                     bench.devNull, bench.devNull);
    std::this_thread::sleep_for(runFor);
    const auto start = std::chrono::steady_clock::now();
    kill(board, SIGTERM);
    waitpid(board, nullptr, 0);
    const auto end = std::chrono::steady_clock::now();
    if (load) {
        kill(load, SIGTERM);
        waitpid(load, nullptr, 0);
    }
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// How soon korvel-board ends after SIGTERM: idle, during a download, and with
// a program that loops over an invalid opcode (simavr complains each time round).
void benchBoardStop(const Bench& bench, bool quick,
                    const std::function<void(const std::string&, const std::string&,
                                             const std::string&, bool)>& check) {
    const std::string loop = (bench.dir / "invalid-opcode-loop.hex").string();
    std::ofstream(loop) << ":047C00000A00FECFA9\r\n:00000001FF\r\n";
    const std::string file = hexFile(bench.dir, 1023);
    using namespace std::chrono_literals;
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string file;
    } states[] = {
        {"12. korvel-board from SIGTERM to its end, bootloader waiting (ms)", {}, {}},
        {"    same, in a download at --speed max", {"--speed", "max", "--reset-on-open"}, file},
        {"    same, a program looping over an invalid opcode", {"--bootloader", loop}, {}},
    };
    for (const auto& state : states) {
        std::vector<double> times;
        for (int round = 0; round < (quick ? 3 : 10); ++round)
            times.push_back(boardStopTime(bench, state.args, 300ms + round * 70ms, state.file));
        const double longest = *std::max_element(times.begin(), times.end());
        check(state.what, fmt("%.1f", median(times)) + ", at most " + fmt("%.1f", longest),
              "<= 100", longest <= 100);
    }
}

// A loader of the peer rows and the bootloader it talks to on the board.
struct PeerLoader {
    std::string what;       // as the rows name it
    std::string bootloader; // the image on the board
    std::function<std::vector<std::string>(const std::string& device)> command;
};

struct PeerRun {
    double wall = 0;
    bool lostCharacters = false; // the board said so (exit status 3)
};

// One download of `app` by `loader` into a fresh board, whose auto-reset
// starts the bootloader when the host opens the port: the whole run of the
// loader, as its user waits for it. Then the board's whole flash must hold the
// application and the bootloader and nothing else, byte for byte.
PeerRun peerOnce(const Bench& bench, const PeerLoader& loader, const std::string& app,
                 bool usbFrames) {
    const fs::path flash = bench.dir / "peer-flash.bin", boardLog = bench.dir / "peer-board.log",
                   loadLog = bench.dir / "peer-load.log";
    fs::remove(flash);
    std::vector<std::string> args = {"--reset-on-open", "--bootloader", loader.bootloader,
                                     "--flash-out", flash.string()};
    if (usbFrames) args.push_back("--usb-frames");
    Sim board(bench.bin, args, "korvel-board", boardLog);
    const auto failed = [&](const std::string& why) {
        board.stop();
        return std::runtime_error(loader.what + ": " + why + "\n" + readText(loadLog) +
                                  readText(boardLog));
    };
    Run run;
    try {
        const korvel::UniqueFd log(createFile(loadLog));
        run = measure(loader.command(board.device()), log.get(), 0, log.get());
    } catch (const std::exception& e) {
        throw failed(e.what());
    }
    const int boardStatus = board.stop(); // 3: it lost characters from the host, and said so
    if (boardStatus != 0 && boardStatus != 3)
        throw failed("korvel-board ended with status " + std::to_string(boardStatus));
    try {
        const korvel::UniqueFd log(createFile(loadLog));
        measure({(bench.bin / "korvel-hexcheck").string(), app, loader.bootloader, flash.string()},
                log.get(), 0, log.get());
    } catch (const std::exception& e) {
        throw failed(std::string("the flash differs from the files: ") + e.what());
    }
    return {run.wall, boardStatus == 3};
}

// 128-byte pages that `hex` writes on the ATmega328P.
int pagesOf(const std::string& hex) {
    const auto decoded = korvel::hex::decodeIntelHexFile(hex);
    if (!decoded.ok() || decoded.image.empty()) throw std::runtime_error("cannot read " + hex);
    const std::uint64_t first = *decoded.image.lowest() / 128,
                        last = (decoded.image.size() - 1) / 128;
    return static_cast<int>(last - first + 1);
}

// avrdude as an Uno is loaded, verify on.
std::vector<std::string> avrdudeCommand(const std::string& app, const std::string& device) {
    std::vector<std::string> argv = {
        "/usr/bin/avrdude", "-c", "arduino", "-p", "m328p", "-b", "115200"};
    argv.insert(argv.end(), {"-P", device, "-U", "flash:w:" + app + ":i"});
    return argv;
}

// avrdude with optiboot, as an Uno is loaded (verify on, as users run it),
// against korvel-load with our bootloader at 115200 and at 1000000 baud with
// merged records, each into a fresh emulated ATmega328P, taking turns round
// by round (five rounds, one with --quick); straight and through 1 ms USB
// frames. Beside them the chip's own limit: every page of the application
// erased and written, and nothing else.
void benchPeer(const Bench& bench, const std::function<void(const std::string&, const std::string&,
                                                            const std::string&, bool)>& check) {
    const fs::path images = bench.bin / ".." / "bench", firmware = bench.bin / ".." / "firmware";
    const std::string app = (images / "peer-app-28k.hex").string();
    const std::string optiboot = (images / "optiboot-atmega328p-115200.hex").string();
    if (!fs::exists(optiboot))
        throw std::runtime_error(optiboot + " is missing: optiboot's sources come with Debian's "
                                            "arduino-core-avr; install it and build again");
    const auto ours = [&](const std::string& rate) {
        return PeerLoader{
            "korvel-load, " + rate, (firmware / ("korvel-boot-standard-" + rate + ".hex")).string(),
            [loader = (bench.bin / "korvel-load").string(), app, rate](const std::string& device) {
                return std::vector<std::string>{
                    loader, "--port", device, "--wait",          "--flash",
                    app,    "--baud", rate,   "--merge-records", "--on-line-error",
                    "stop", "--quiet"};
            }};
    };
    const PeerLoader avrdude{"avrdude with optiboot", optiboot, [app](const std::string& device) {
                                 return avrdudeCommand(app, device);
                             }};
    const std::vector<PeerLoader> loaders = {avrdude, ours("115200"), ours("1000000")};
    const int pages = pagesOf(app);
    const double chipLimit = pages * 2 * 4.25e-3; // a page erase and a page write, 4.25 ms each
    const std::string bytes = std::to_string(pages * 128 / 1024) + " KiB";

    int runs = 0, lost = 0;
    for (const bool usbFrames : {false, true}) {
        std::vector<std::vector<double>> walls(loaders.size());
        for (int round = 0; round < bench.rounds; ++round)
            for (std::size_t k = 0; k < loaders.size(); ++k) {
                const std::size_t i = (k + static_cast<std::size_t>(round)) % loaders.size();
                const PeerRun run = peerOnce(bench, loaders[i], app, usbFrames);
                walls[i].push_back(run.wall);
                ++runs;
                lost += run.lostCharacters ? 1 : 0;
            }
        // Each of ours over the peer's run of the same round.
        const auto ofPeer = [&](std::size_t i) {
            std::vector<double> ratios;
            for (std::size_t round = 0; round < walls[i].size(); ++round)
                ratios.push_back(walls[i][round] / walls[0][round]);
            return median(ratios);
        };
        const std::string through = usbFrames ? ", USB frames" : "";
        check("14. avrdude + optiboot, 115200, " + bytes + through + " (s)",
              fmt("%.2f", median(walls[0])), "information", true);
        const double at115200 = ofPeer(1), at1M = ofPeer(2);
        check("    korvel-load --merge-records, 115200" + through + " (s)",
              fmt("%.2f", median(walls[1])) + " = " + fmt("%.3f", at115200) + " of peer",
              usbFrames ? "information" : "<= 0.75 of peer", usbFrames || at115200 <= 0.75);
        const double maxOfPeer = usbFrames ? 0.40 : 0.35;
        check("    korvel-load --merge-records, 1000000" + through + " (s)",
              fmt("%.2f", median(walls[2])) + " = " + fmt("%.3f", at1M) + " of peer",
              "<= " + fmt("%.2f", maxOfPeer) + " of peer", at1M <= maxOfPeer);
        const double ofLimit = median(walls[2]) / chipLimit;
        check("    same, against the chip's erase-and-write limit", fmt("%.3f x", ofLimit),
              usbFrames ? "information" : "<= 1.3 x", usbFrames || ofLimit <= 1.3);
    }
    check("    the chip's erase-and-write limit, " + std::to_string(pages) + " pages (s)",
          fmt("%.3f", chipLimit), "information", true);
    check("    runs in which the board lost a character",
          std::to_string(lost) + " of " + std::to_string(runs), "none", lost == 0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: korvel_bench BIN_DIR [--quick] [--boards | --lost-target | "
                     "--hex-check | --chip | --writes | --peer]\n";
        return 2;
    }
    const std::vector<std::string> flags(argv + 2, argv + argc);
    const auto flag = [&](const char* name) {
        return std::find(flags.begin(), flags.end(), name) != flags.end();
    };
    const bool quick = flag("--quick");
    const bool boardsOnly = flag("--boards");    // only the several-boards rows
    const bool lostOnly = flag("--lost-target"); // only the lost-target rows
    const bool hexOnly = flag("--hex-check");    // only the HEX check's row
    const bool chipOnly = flag("--chip");        // only the emulated chip's rows
    const bool writesOnly = flag("--writes");    // only the first against the second download
    const bool peerOnly = flag("--peer");        // only against avrdude with optiboot
    const bool all = !boardsOnly && !lostOnly && !hexOnly && !chipOnly && !writesOnly && !peerOnly;
    Bench bench{argv[1], fs::temp_directory_path() / ("korvel-bench-" + std::to_string(getpid())),
                -1, quick ? 1 : 5};
    // Other work on a shared machine disturbs a latency bench; a higher priority
    // (root only) keeps some of it off, for every host alike.
    const bool raised = setpriority(PRIO_PROCESS, 0, -10) == 0;
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // rows as they are measured
    fs::create_directories(bench.dir);
    bench.devNull = ::open("/dev/null", O_WRONLY);
    bool allMet = true;
    auto check = [&](const std::string& what, const std::string& figure, const std::string& target,
                     bool met) {
        row(what, figure, target, met);
        allMet = allMet && met;
    };

    try {
        std::printf("| %-58s | %-26s | %-14s | %-4s |\n", "measure", "figure", "target", "");
        std::printf("|%s|%s|%s|%s|\n", std::string(60, '-').c_str(), std::string(28, '-').c_str(),
                    std::string(16, '-').c_str(), std::string(6, '-').c_str());

        if (all) {
            // 1. Turnaround against an instant target.
            const std::string big = hexFile(bench.dir, quick ? 4999 : 19999);
            const int bigLines = lineCount(big);
            const auto turn = bench.compare({Host::Reference, Host::Loader}, big, 0, quick ? 1 : 7);
            const double refPerLine = turn.at(Host::Reference).wall / bigLines * 1e6,
                         loadPerLine = turn.at(Host::Loader).wall / bigLines * 1e6;
            row("1. turnaround, " + std::to_string(bigLines) + " lines, instant target (us/line)",
                fmt("%.1f", loadPerLine) + " vs reference " + fmt("%.1f", refPerLine),
                "information", true);
            const double turnRatio = pairedRatio(turn.at(Host::Loader), turn.at(Host::Reference));
            check("1. same, korvel-load over the reference, round by round",
                  fmt("%.2f x", turnRatio), "<= 1.25 x ref", turnRatio <= 1.25);

            // 2, 3 and 4. Paced lines: rate against the reference and the line's
            // limit, CPU share while waiting, for korvel-load and the window.
            for (const int baud : {115200, 19200}) {
                const int records = baud == 115200 ? (quick ? 499 : 1999) : (quick ? 99 : 399);
                const std::string file = hexFile(bench.dir, records);
                const int lines = lineCount(file);
                const auto paced =
                    bench.compare({Host::Reference, Host::Loader, Host::Window}, file, baud);
                const double limit = baud / 10.0 / (43 + 1); // 16-byte record plus one verdict, 8N1
                const double refRate = lines / paced.at(Host::Reference).wall;
                const std::string at = " at " + std::to_string(baud) + " baud";
                row("   reference loop" + at + " (lines/s)",
                    fmt("%.1f", refRate) + " = " + fmt("%.3f", refRate / limit) + " of limit",
                    "information", true);
                for (const Host host : {Host::Loader, Host::Window}) {
                    const std::string who = host == Host::Loader ? "korvel-load" : "the window";
                    const std::string n = host == Host::Loader ? "2. " : "4. ";
                    const double rate = lines / paced.at(host).wall;
                    const double ofRef = pairedRatio(paced.at(Host::Reference), paced.at(host));
                    check(n + "line rate of " + who + at + " (lines/s)",
                          fmt("%.1f", rate) + " = " + fmt("%.3f", ofRef) + " of ref",
                          ">= 0.97 of ref", ofRef >= 0.97);
                    row("   same, against the line's limit of " + fmt("%.1f", limit) + " lines/s",
                        fmt("%.3f", rate / limit) + " of the limit", "information", true);
                    const double share = paced.at(host).cpuShare;
                    check((host == Host::Loader ? "3. " : "4. ") +
                              std::string("CPU over wall time, ") + who + at,
                          fmt("%.4f", share), "<= 0.05", share <= 0.05);
                }
            }

            // 5. Memory.
            const std::string sixteen = hexFile(bench.dir, 15999);
            const auto memory = bench.compare({Host::Loader, Host::Window}, sixteen, 0, 1);
            for (const Host host : {Host::Loader, Host::Window})
                row(std::string("5. peak resident size of ") + nameOf(host) + ", " +
                        std::to_string(lineCount(sixteen)) + " lines",
                    fmt("%.1f MiB", memory.at(host).maxRssKb / 1024.0), "information", true);

            // 6. Growth. Wall time per line, with start-up and handshake (a file of
            // the end record alone) taken off, for korvel-load and the reference
            // loop in the same rounds. On a shared machine it swings with other
            // work, so flatness is judged on what does not: the instructions
            // korvel-load spends per line, counted by callgrind.
            const std::string endOnly = hexFile(bench.dir, 0);
            const auto startUp = bench.compare({Host::Reference, Host::Loader}, endOnly, 0);
            for (const int records : {99, 999, 9999, 29999}) {
                const std::string file = hexFile(bench.dir, records);
                const int lines = lineCount(file);
                const auto sized = bench.compare({Host::Reference, Host::Loader}, file, 0);
                const auto perLine = [&](Host host) {
                    return std::max(0.0, sized.at(host).wall - startUp.at(host).wall) / lines * 1e6;
                };
                row("6. time per line, " + std::to_string(lines) + " lines (us)",
                    fmt("%.1f", perLine(Host::Loader)) + " vs reference " +
                        fmt("%.1f", perLine(Host::Reference)),
                    "information", true);
            }
            if (const auto base = bench.instructions(endOnly)) {
                double previous = 0;
                for (const int records : {9999, 29999}) {
                    const std::string file = hexFile(bench.dir, records);
                    const int lines = lineCount(file);
                    const auto count = bench.instructions(file);
                    if (!count) throw std::runtime_error("callgrind failed");
                    const double perLine = static_cast<double>(*count - *base) / lines;
                    const bool last = records == 29999;
                    check("6. instructions per line of korvel-load, " + std::to_string(lines) +
                              " lines",
                          fmt("%.0f", perLine) +
                              (last ? " = " + fmt("%.3f x", perLine / previous) + " of 10k" : ""),
                          last ? "flat: <= 1.05 x" : "information",
                          !last || perLine <= 1.05 * previous);
                    previous = perLine;
                }
            } else {
                check("6. instructions per line of korvel-load", "valgrind is not installed",
                      "flat", false);
            }
        }
        if (all || boardsOnly) benchBoards(bench, quick, check);
        if (all || lostOnly) benchLostTarget(bench, quick, check);
        if (all || hexOnly) benchHexCheck(bench, quick, check);
        if (all || chipOnly) benchEmulatedChip(bench, quick, check);
        if (all || chipOnly) benchBoardStop(bench, quick, check);
        if (all || chipOnly || writesOnly) benchWritesBehindTheLine(bench, quick, check);
        if (all || peerOnly) benchPeer(bench, check);
    } catch (const std::exception& e) {
        std::cerr << "bench failed: " << e.what() << "\n";
        allMet = false;
    }

    fs::remove_all(bench.dir);
    std::printf("\n%s%s\n", raised ? "Ran at raised priority. " : "",
                allMet ? "All targets met." : "Some targets were missed.");
    return allMet ? 0 : 1;
}
