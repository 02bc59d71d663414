#include "TraceDestination.h"

#include "ControlPackage.h"
#include "FileIdentity.h"
#include "LineReader.h"

#include <optional>
#include <unistd.h>
#include <utility>
#include <vector>

namespace korvel::cli {

namespace {

bool accepted(PathKind kind) {
    return kind == PathKind::Regular || kind == PathKind::NullDevice;
}

TraceRefused notARegularFile(const std::string& path, PathKind kind) {
    return {"--trace " + path + " is " + std::string(describeKind(kind)) +
            "; it takes a regular file, " + specialTraceNames};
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
        auto duplicate = duplicateForWriting(*given);
        if (auto* error = std::get_if<FileOpenError>(&duplicate))
            return TraceUnwritable{error->reason};
        return std::move(std::get<UniqueFd>(duplicate));
    }
    // Looked at before it is opened: opening a device can act on it (a serial
    // port raises its lines), and a FIFO would wait for a reader.
    if (const auto file = identityOfPath(path); file && !accepted(file->kind))
        return notARegularFile(path, file->kind);
    auto opened = openForAppendingNow(path);
    if (auto* error = std::get_if<FileOpenError>(&opened)) return TraceUnwritable{error->reason};
    UniqueFd fd = std::move(std::get<UniqueFd>(opened));
    // In case it was swapped for something else in between.
    const auto file = identityOf(fd.get());
    if (!file) return TraceUnwritable{"it cannot be looked at"};
    if (!accepted(file->kind)) return notARegularFile(path, file->kind);
    return fd;
}

} // namespace

std::variant<TraceSink, TraceRefused, TraceUnwritable> openTrace(const Options& options) {
    const std::string& path = *options.traceFile;
    auto opened = openFile(path);
    if (auto* refused = std::get_if<TraceRefused>(&opened)) return std::move(*refused);
    if (auto* unwritable = std::get_if<TraceUnwritable>(&opened)) return std::move(*unwritable);
    UniqueFd fd = std::move(std::get<UniqueFd>(opened));

    const auto trace = identityOf(fd.get());
    if (trace && trace->kind == PathKind::NullDevice) return TraceSink{std::move(fd), path};
    for (const auto& [file, named] : filesRead(options))
        if (sameFile(identityOfPath(file), trace))
            return TraceRefused{"--trace " + path + " is the same file as " + named};
    if (options.json && sameFile(identityOf(STDOUT_FILENO), trace))
        return TraceRefused{"--trace " + path +
                            " is standard output, which carries the JSON report"};
    // Lines into standard error's own file go with its texts, never in between.
    if (sameFile(identityOf(STDERR_FILENO), trace)) return TraceSink{UniqueFd{}, path};
    return TraceSink{std::move(fd), path};
}

} // namespace korvel::cli
