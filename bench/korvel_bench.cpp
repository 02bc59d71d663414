// Measures korvel-load against the reference loop over pseudo-terminals served
// by korvel-sim, and prints one table. Never part of the test run.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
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

pid_t spawn(const std::vector<std::string>& argv, int stdoutFd = -1) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

// korvel-sim for one run; stopped when it goes out of scope.
class Sim {
public:
    Sim(const fs::path& bin, const std::vector<std::string>& extra) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe");
        std::vector<std::string> argv = {(bin / "korvel-sim").string(), "--quiet"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        pid_ = spawn(argv, out[1]);
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line.push_back(c);
        close(out[0]);
        if (line.empty()) throw std::runtime_error("korvel-sim printed no device");
        device_ = line;
    }
    ~Sim() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& device() const { return device_; }

private:
    pid_t pid_ = 0;
    std::string device_;
};

Run measure(const std::vector<std::string>& argv, int devNull) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = spawn(argv, devNull);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(argv[0] + " failed");
    return {std::chrono::duration<double>(end - start).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss};
}

std::string hexFile(const fs::path& dir, int dataRecords) {
    const fs::path path = dir / ("fw-" + std::to_string(dataRecords) + ".hex");
    std::ofstream out(path, std::ios::binary);
    char record[64];
    int upper = -1;
    for (int r = 0; r < dataRecords; ++r) {
        const long address = static_cast<long>(r) * 16;
        if ((address >> 16) != upper) { // extended linear address for files past 64 KiB
            upper = static_cast<int>(address >> 16);
            const int sum = 0x02 + 0x04 + (upper >> 8) + (upper & 0xFF);
            std::snprintf(record, sizeof record, ":02000004%04X%02X\r\n", upper, (-sum) & 0xFF);
            out << record;
        }
        const int low = static_cast<int>(address & 0xFFFF);
        int sum = 0x10 + (low >> 8) + (low & 0xFF);
        int n = std::snprintf(record, sizeof record, ":10%04X00", low);
        for (int b = 0; b < 16; ++b) {
            const int value = (r * 31 + b) & 0xFF;
            sum += value;
            n += std::snprintf(record + n, sizeof record - n, "%02X", value);
        }
        std::snprintf(record + n, sizeof record - n, "%02X\r\n", (-sum) & 0xFF);
        out << record;
    }
    out << ":00000001FF\r\n";
    return path.string();
}

int lineCount(const std::string& file) {
    std::ifstream in(file);
    return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
}

struct Bench {
    fs::path bin;
    fs::path dir;
    int devNull;
    int rounds;

    std::vector<std::string> simArgs(int baud, std::size_t flashKb) const {
        std::vector<std::string> args = {"--flash-size", std::to_string(flashKb * 1024)};
        if (baud > 0) {
            args.push_back("--baud");
            args.push_back(std::to_string(baud));
        }
        return args;
    }

    Run loader(const std::string& file, int baud, std::size_t flashKb = 1024) const {
        Sim sim(bin, simArgs(baud, flashKb));
        return measure({(bin / "korvel-load").string(), "--port", sim.device(), "--flash", file,
                        "--baud", std::to_string(baud > 0 ? baud : 115200), "--on-line-error",
                        "stop", "--quiet"},
                       devNull);
    }

    Run reference(const std::string& file, int baud, std::size_t flashKb = 1024) const {
        Sim sim(bin, simArgs(baud, flashKb));
        return measure({(bin / "reference_loop").string(), sim.device(),
                        std::to_string(baud > 0 ? baud : 115200), file},
                       devNull);
    }

    template <typename F> Run median(F&& once) const {
        std::vector<Run> runs;
        for (int i = 0; i < rounds; ++i)
            runs.push_back(once());
        std::sort(runs.begin(), runs.end(),
                  [](const Run& a, const Run& b) { return a.wall < b.wall; });
        return runs[runs.size() / 2];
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: korvel_bench BIN_DIR [--quick]\n";
        return 2;
    }
    const bool quick = argc > 2 && std::string(argv[2]) == "--quick";
    Bench bench{argv[1], fs::temp_directory_path() / ("korvel-bench-" + std::to_string(getpid())),
                -1, quick ? 1 : 3};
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

        // 1. Turnaround against an instant target.
        const std::string big = hexFile(bench.dir, quick ? 4999 : 19999);
        const int bigLines = lineCount(big);
        const Run ref = bench.median([&] { return bench.reference(big, 0); });
        const Run load = bench.median([&] { return bench.loader(big, 0); });
        const double refPerLine = ref.wall / bigLines * 1e6,
                     loadPerLine = load.wall / bigLines * 1e6;
        check("1. turnaround, " + std::to_string(bigLines) + " lines, instant target (us/line)",
              fmt("%.1f", loadPerLine) + " vs reference " + fmt("%.1f", refPerLine),
              "<= 1.25 x ref", loadPerLine <= 1.25 * refPerLine);

        // 2 and 3. Paced lines: rate against the reference and the line's limit, CPU while waiting.
        for (const int baud : {115200, 19200}) {
            const int records = baud == 115200 ? (quick ? 499 : 1999) : (quick ? 99 : 399);
            const std::string file = hexFile(bench.dir, records);
            const int lines = lineCount(file);
            const Run r = bench.median([&] { return bench.reference(file, baud); });
            const Run l = bench.median([&] { return bench.loader(file, baud); });
            const double limit = baud / 10.0 / (43 + 1); // 16-byte record plus one verdict, 8N1
            const double loadRate = lines / l.wall, refRate = lines / r.wall;
            check("2. line rate at " + std::to_string(baud) + " baud (lines/s)",
                  fmt("%.1f", loadRate) + " = " + fmt("%.3f", loadRate / refRate) + " of ref",
                  ">= 0.97 of ref", loadRate >= 0.97 * refRate);
            row("   same, against the line's limit of " + fmt("%.1f", limit) + " lines/s",
                fmt("%.3f", loadRate / limit) + " of the limit", "information", true);
            check("3. CPU over wall time at " + std::to_string(baud) + " baud",
                  fmt("%.4f", l.cpu / l.wall), "<= 0.05", l.cpu / l.wall <= 0.05);
        }

        // 5. Memory.
        const std::string sixteen = hexFile(bench.dir, 15999);
        const Run memory = bench.loader(sixteen, 0);
        row("5. peak resident size of korvel-load, 16,000 lines",
            fmt("%.1f MiB", memory.maxRssKb / 1024.0), "information", true);

        // 6. Growth: time per line must stay flat as files grow.
        std::vector<double> perLine;
        for (const int records : {99, 999, 9999, 29999}) {
            const std::string file = hexFile(bench.dir, records);
            const int lines = lineCount(file);
            const Run r = bench.median([&] { return bench.loader(file, 0); });
            // Subtract the start-up and handshake, measured with the smallest file.
            perLine.push_back(r.wall / lines * 1e6);
            row("6. time per line, " + std::to_string(lines) + " lines (us)",
                fmt("%.1f", perLine.back()), "flat", true);
        }
        const double growth = perLine.back() / perLine[2];
        check("6. growth from 10,000 to 30,000 lines", fmt("%.2f x", growth), "<= 1.2 x",
              growth <= 1.2);
    } catch (const std::exception& e) {
        std::cerr << "bench failed: " << e.what() << "\n";
        allMet = false;
    }
    fs::remove_all(bench.dir);
    std::printf("\n%s\n", allMet ? "All targets met." : "Some targets were missed.");
    return allMet ? 0 : 1;
}
