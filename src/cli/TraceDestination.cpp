#include "TraceDestination.h"

#include "ControlPackage.h"
#include "LineReader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace korvel::cli {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isNullDevice(const struct stat& file) {
    struct stat null {};
    return S_ISCHR(file.st_mode) && ::stat("/dev/null", &null) == 0 && file.st_rdev == null.st_rdev;
}

// "/dev/stdout", "/dev/fd/3": a descriptor the caller opened for us.
std::optional<int> givenDescriptor(const std::string& path) {
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.starts_with(prefix)) continue;
        const std::string number = path.substr(prefix.size());
        if (number.empty() || number.size() > 9 ||
            !std::all_of(number.begin(), number.end(),
                         [](unsigned char c) { return std::isdigit(c); }))
            return std::nullopt;
        return std::stoi(number);
    }
    return std::nullopt;
}

std::string kindOf(const struct stat& file) {
    if (S_ISFIFO(file.st_mode)) return "a FIFO";
    if (S_ISDIR(file.st_mode)) return "a folder";
    if (S_ISSOCK(file.st_mode)) return "a socket";
    if (S_ISCHR(file.st_mode) || S_ISBLK(file.st_mode)) return "a device";
    return "not a regular file";
}

TraceRefused notARegularFile(const std::string& path, const struct stat& file) {
    return {"--trace " + path + " is " + kindOf(file) +
            "; it takes a regular file, /dev/null, /dev/stdout, /dev/stderr or /dev/fd/N"};
}

// Every file the download will read, with how the user named it.
std::vector<std::pair<std::string, std::string>> filesRead(const Options& options) {
    std::vector<std::pair<std::string, std::string>> files;
    if (options.flashFile) files.emplace_back(*options.flashFile, "--flash " + *options.flashFile);
    if (options.eepromFile)
        files.emplace_back(*options.eepromFile, "--eeprom " + *options.eepromFile);
    if (!options.packageFile) return files;
    const std::string& package = *options.packageFile;
    files.emplace_back(package, "--package " + package);
    // The package's own files, as the download will name them; a package that
    // cannot be read is the download's to report.
    try {
        LineReader reader(package);
        const std::string prefix = packageFolderPrefix(package);
        for (int line = 0; line < 3 && !reader.atEnd(); ++line) {
            const std::string name = reader.readLine();
            if (line > 0 && !name.empty())
                files.emplace_back(prefix + name, prefix + name + ", which the package names");
        }
    } catch (const FileError&) {
    }
    return files;
}

std::variant<UniqueFd, TraceRefused, TraceUnwritable> openFile(const std::string& path) {
    if (const auto given = givenDescriptor(path)) {
        UniqueFd fd(::fcntl(*given, F_DUPFD_CLOEXEC, 3));
        if (!fd.valid()) return TraceUnwritable{std::strerror(errno)};
        if ((::fcntl(fd.get(), F_GETFL) & O_ACCMODE) == O_RDONLY)
            return TraceUnwritable{std::strerror(EBADF)};
        return fd;
    }
    // Looked at before it is opened: opening a device can act on it (a serial
    // port raises its lines), and a FIFO would wait for a reader.
    struct stat file {};
    if (::stat(path.c_str(), &file) == 0 && !S_ISREG(file.st_mode) && !isNullDevice(file))
        return notARegularFile(path, file);
    UniqueFd fd(::open(path.c_str(),
                       O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644));
    if (!fd.valid()) return TraceUnwritable{std::strerror(errno)};
    // In case it was swapped for something else in between.
    if (::fstat(fd.get(), &file) != 0) return TraceUnwritable{std::strerror(errno)};
    if (!S_ISREG(file.st_mode) && !isNullDevice(file)) return notARegularFile(path, file);
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

std::variant<TraceSink, TraceRefused, TraceUnwritable> openTrace(const Options& options) {
    const std::string& path = *options.traceFile;
    auto opened = openFile(path);
    if (auto* refused = std::get_if<TraceRefused>(&opened)) return std::move(*refused);
    if (auto* unwritable = std::get_if<TraceUnwritable>(&opened)) return std::move(*unwritable);
    UniqueFd fd = std::move(std::get<UniqueFd>(opened));

    struct stat trace {};
    if (::fstat(fd.get(), &trace) != 0) return TraceUnwritable{std::strerror(errno)};
    if (isNullDevice(trace)) return TraceSink{std::move(fd), path};
    for (const auto& [file, named] : filesRead(options)) {
        struct stat read {};
        if (::stat(file.c_str(), &read) == 0 && sameFile(read, trace))
            return TraceRefused{"--trace " + path + " is the same file as " + named};
    }
    struct stat output {};
    if (options.json && ::fstat(STDOUT_FILENO, &output) == 0 && sameFile(output, trace))
        return TraceRefused{"--trace " + path +
                            " is standard output, which carries the JSON report"};
    // Lines into standard error's own file go with its texts, never in between.
    if (::fstat(STDERR_FILENO, &output) == 0 && sameFile(output, trace))
        return TraceSink{UniqueFd{}, path};
    return TraceSink{std::move(fd), path};
}

} // namespace korvel::cli
