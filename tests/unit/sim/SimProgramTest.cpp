// The real korvel-sim on a real pseudo-terminal: what a host program sees.
#include "IntelHex.h"
#include "Patience.h"
#include "HexRecords.h"
#include "UniqueFd.h"

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace korvel::sim {
namespace {

namespace fs = std::filesystem;
namespace test = korvel::testing;
using hex::DecodedHex;
using hex::decodeIntelHex;
using namespace std::chrono_literals;

// Bounds every wait, so a broken simulator fails the test instead of hanging it.
using korvel::testing::patience;

int millisLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = deadline - std::chrono::steady_clock::now();
    return static_cast<int>(
        std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
}

// Reads until `count` bytes came or the deadline passed.
std::string readUpTo(int fd, std::size_t count, std::chrono::milliseconds limit = patience) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string bytes;
    while (bytes.size() < count) {
        pollfd readable{fd, POLLIN, 0};
        if (::poll(&readable, 1, millisLeft(deadline)) <= 0) break;
        std::array<char, 256> buffer{};
        const ssize_t got =
            ::read(fd, buffer.data(), std::min(buffer.size(), count - bytes.size()));
        if (got <= 0) break;
        bytes.append(buffer.data(), static_cast<std::size_t>(got));
    }
    return bytes;
}

std::string fileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "korvel-sim-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
};

// korvel-sim as a child process; its device path is the first line it prints.
// With its standard streams closed it prints nothing anyone sees: find it by
// its --link then.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args, bool standardStreamsClosed = false) {
        args.insert(args.begin(), KORVEL_SIM_PROGRAM);
        std::array<int, 2> pipe{};
        EXPECT_EQ(::pipe2(pipe.data(), O_CLOEXEC), 0);
        output_.reset(pipe[0]);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (standardStreamsClosed)
            for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                posix_spawn_file_actions_addclose(&actions, fd);
        else
            posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + patience;
        while (line.find('\n') == std::string::npos && millisLeft(deadline) > 0) {
            const std::string more = readUpTo(output_.get(), 1, patience);
            if (more.empty()) break;
            line += more;
        }
        device = line.substr(0, line.find('\n'));
    }
    ~SimProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    void signal(int number) { ::kill(pid_, number); }

    // Exit status once the simulator has ended; -1 if it did not end in time.
    int exitStatus() {
        // The pipe reaches its end when the process is gone.
        if (!readUpTo(output_.get(), 1 << 16).empty() || pid_ <= 0) return -1;
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string device;

private:
    pid_t pid_ = 0;
    UniqueFd output_;
};

// Opens the device as a host would: raw 8-bit, 19200 baud, XON/XOFF.
UniqueFd openPort(const fs::path& device, bool configure = true) {
    UniqueFd port(::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    EXPECT_TRUE(port.valid()) << device;
    if (!configure || !port.valid()) return port;
    termios settings{};
    tcgetattr(port.get(), &settings);
    cfmakeraw(&settings);
    settings.c_iflag |= IXON | IXOFF;
    cfsetspeed(&settings, B19200);
    EXPECT_EQ(tcsetattr(port.get(), TCSANOW, &settings), 0);
    return port;
}

void send(const UniqueFd& port, std::string_view bytes) {
    ASSERT_EQ(::write(port.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(SimProgram, JumpHandshakeAndOneRecordOverThePseudoTerminal) {
    TempDir dir;
    const fs::path link = dir.path / "ttyTARGET";
    SimProcess sim({"--quiet", "--exit-after-eof", "--link", link.string(), "--flash-out",
                    (dir.path / "flash.bin").string(), "--log", (dir.path / "wire.log").string()});
    ASSERT_FALSE(sim.device.empty());
    EXPECT_EQ(fs::read_symlink(link), fs::path(sim.device));

    const std::string record = test::dataRecord(0x0010, {0xDE, 0xAD, 0xBE, 0xEF});
    {
        const UniqueFd port = openPort(link);
        send(port, "$@&$");
        EXPECT_EQ(readUpTo(port.get(), 6), "^V1.3!");
        send(port, record);
        EXPECT_EQ(readUpTo(port.get(), 1), "~");
        send(port, test::endOfFileRecord);
        EXPECT_EQ(readUpTo(port.get(), 2), "@#");
    }
    EXPECT_EQ(sim.exitStatus(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

    const DecodedHex expected = decodeIntelHex(record + "\n" + test::endOfFileRecord);
    const std::vector<std::uint8_t> binary = expected.image.toBinary();
    EXPECT_EQ(fileText(dir.path / "flash.bin"), std::string(binary.begin(), binary.end()));
    EXPECT_EQ(fileText(dir.path / "wire.log"), "$@&$" + record + test::endOfFileRecord);
}

TEST(SimProgram, AResetBootloaderAnnouncesItselfWhenThePortIsSetUp) {
    TempDir dir;
    const fs::path link = dir.path / "ttyTARGET";
    SimProcess sim({"--quiet", "--start", "reset", "--kind", "package", "--link", link.string(),
                    "--eeprom-out", (dir.path / "eeprom.bin").string()});
    ASSERT_FALSE(sim.device.empty());
    {
        const UniqueFd untouched = openPort(link, false);
        EXPECT_EQ(readUpTo(untouched.get(), 1, 100ms), "");
        const UniqueFd port = openPort(link);
        EXPECT_EQ(readUpTo(port.get(), 1), "(");
        send(port, "@&$");
        EXPECT_EQ(readUpTo(port.get(), 5), "P1.3)");
    }
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.exitStatus(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::exists(dir.path / "eeprom.bin"));
    EXPECT_EQ(fs::file_size(dir.path / "eeprom.bin"), 0u);
}

// Started with descriptors 0-2 closed, the simulator must not let its
// pseudo-terminal take their numbers: its device path and diagnostics, meant
// for standard output and error, would then reach the host as answers.
TEST(SimProgram, StartedWithStandardStreamsClosedAnswersOnlyWhatTheProtocolSays) {
    TempDir dir;
    const fs::path link = dir.path / "ttyTARGET";
    SimProcess sim({"--link", link.string()}, true);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!fs::exists(fs::symlink_status(link)) && millisLeft(deadline) > 0)
        std::this_thread::sleep_for(10ms); // nothing to wait on: the link is all it shows
    ASSERT_TRUE(fs::exists(fs::symlink_status(link)));
    {
        const UniqueFd port = openPort(link);
        send(port, "$@&$");
        EXPECT_EQ(readUpTo(port.get(), 6), "^V1.3!");
        EXPECT_EQ(readUpTo(port.get(), 1, 100ms), "");
    }
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.exitStatus(), 0);
}

} // namespace
} // namespace korvel::sim
