// The control package reader, run the way a user runs it: a control package
// download whose port cannot be opened, so that it reads the package and
// stops. Whatever the file holds, the download must end with the message its
// lines call for, close the file, and rewrite the file fields only with the
// package's folder followed by line 2 or line 3.

#include "ControlPackage.h"
#include "FuzzCheck.h"
#include "FuzzEntry.h"
#include "Numbers.h"
#include "OpenFiles.h"
#include "PackageBench.h"
#include "ReferenceLines.h"
#include "TempFolder.h"
#include "Texts.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel::fuzz {
namespace {

using Rewrites = std::vector<std::pair<FileField, std::string>>;

struct Options {
    char decimalSeparator;
    bool fieldHasTrailingBlank; // names no file as it stands: the open must fail
    StartMode mode;
};

Options optionsFrom(std::uint8_t byte) {
    return {(byte & 1) != 0 ? ',' : '.', (byte & 2) != 0,
            (byte & 4) != 0 ? StartMode::Jump : StartMode::Wait};
}

// The prefix is the trimmed field up to its last separator of either kind.
void checkFolderPrefix(std::string_view field) {
    const std::string prefix = packageFolderPrefix(field);
    const auto first = field.find_first_not_of(' ');
    const std::string_view trimmed =
        first == std::string_view::npos
            ? std::string_view()
            : field.substr(first, field.find_last_not_of(' ') - first + 1);
    FUZZ_CHECK(trimmed.starts_with(prefix));
    FUZZ_CHECK(prefix.empty() || prefix.back() == '/' || prefix.back() == '\\');
    FUZZ_CHECK(trimmed.substr(prefix.size()).find_first_of("/\\") == std::string_view::npos);
}

void checkOnlyMessage(const RecordingView& view, const char* text, Icon icon) {
    FUZZ_CHECK(view.messages.size() == 1);
    FUZZ_CHECK(view.messages.front().text == text);
    FUZZ_CHECK(view.messages.front().icon == icon);
    FUZZ_CHECK(view.messages.front().title == "Korvel_Bootloader - V 2.1");
}

// What reading `lines` must have done, given the download got past the open.
void checkReading(const std::vector<std::string>& lines, const Options& options,
                  const std::string& prefix, Outcome outcome, const DownloadState& state,
                  const RecordingView& view) {
    if (lines.empty()) {
        FUZZ_CHECK(outcome == Outcome::Failed);
        checkOnlyMessage(view, texts::transferError, Icon::Exclamation);
        FUZZ_CHECK(view.rewrites.empty());
        return;
    }
    if (lines[0].empty()) {
        FUZZ_CHECK(outcome == Outcome::Refused);
        checkOnlyMessage(view, texts::invalidControlFile, Icon::None);
        FUZZ_CHECK(view.rewrites.empty());
        return;
    }
    const auto version = parseLocaleNumber(lines[0], options.decimalSeparator);
    if (!version) {
        FUZZ_CHECK(outcome == Outcome::Failed);
        checkOnlyMessage(view, texts::transferError, Icon::Exclamation);
        FUZZ_CHECK(view.rewrites.empty());
        return;
    }
    FUZZ_CHECK(state.packageVersion == *version);

    const bool application = lines.size() > 1 && !lines[1].empty();
    const bool eeprom = lines.size() > 2 && !lines[2].empty();
    Rewrites expected;
    if (application) expected.emplace_back(FileField::Application, prefix + lines[1]);
    if (eeprom) expected.emplace_back(FileField::Eeprom, prefix + lines[2]);
    FUZZ_CHECK(view.rewrites == expected);

    FUZZ_CHECK(outcome == Outcome::Failed);
    if (lines.size() < 3) {
        checkOnlyMessage(view, texts::transferError, Icon::Exclamation);
        return;
    }
    // A whole package leads on to the port, which refuses to open.
    checkOnlyMessage(view, texts::accessPortError, Icon::Exclamation);
    const FileKind kind = eeprom        ? FileKind::Eeprom
                          : application ? FileKind::Flash
                                        : FileKind::None;
    FUZZ_CHECK(state.fileKind == kind);
}

} // namespace
} // namespace korvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel;
    using namespace korvel::fuzz;
    static const korvel::testing::TempFolder folder;
    if (size == 0) return 0;
    const Options options = optionsFrom(data[0]);
    const std::string contents(reinterpret_cast<const char*>(data + 1), size - 1);
    checkFolderPrefix(contents);

    const std::string path = folder.write("set.hct", contents);
    const std::string prefix = folder.path().string() + "/";

    DownloadState state;
    RecordingView view;
    RefusingLink link;
    StoppedClock clock;
    view.fields[FileField::ControlPackage] = path + (options.fieldHasTrailingBlank ? " " : "");
    view.fields[FileField::Application] = "old.hex";
    view.fields[FileField::Eeprom] = "old.eep";

    const int filesBefore = openFileCount();
    Outcome outcome;
    {
        Downloader download(state, view, link, clock, DownloadSettings{options.decimalSeparator});
        outcome = download.run(options.mode).outcome;
        FUZZ_CHECK(openFileCount() == filesBefore); // closed by the download, not by its end
    }
    FUZZ_CHECK(!state.downloadRunning);

    if (options.fieldHasTrailingBlank) {
        FUZZ_CHECK(outcome == Outcome::Failed);
        checkOnlyMessage(view, texts::accessPortError, Icon::Exclamation);
        FUZZ_CHECK(view.rewrites.empty());
        return 0;
    }
    checkReading(referenceLines(contents), options, prefix, outcome, state, view);
    return 0;
}
