// The download's conversation with a target that does anything: the fuzzer's
// bytes set up the download (start mode, kind, ticked files, line speed) and
// then play the target, answer by answer: any bytes, in pieces, at any time on
// a fake clock, or a device that vanishes; and they say when the user presses
// Cancel or closes the program and how each question is answered. Whatever the
// target does, the download must end once, within the protocol's worst case in
// time and in waits, with the port and the data file closed, at most one
// message besides its questions, and an outcome that agrees with the messages.

#include "ConversationBench.h"
#include "DownloadFiles.h"
#include "FuzzCheck.h"
#include "FuzzEntry.h"
#include "LineSettings.h"
#include "OpenFiles.h"
#include "OpenProblemReason.h"
#include "TempFolder.h"
#include "Texts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace korvel::fuzz {
namespace {

// The protocol's limits: a jump-mode handshake tries three times and starts
// again at most five times, every wait lasts at most three seconds once its
// line has crossed, and a line goes out at most three times.
constexpr int mostReadyRequests = 3 + 5;
constexpr int sendsPerLine = 3;
constexpr Nanoseconds longestWait = 3s;
constexpr Nanoseconds margin = 100ms;

using Lines = std::vector<std::string>;

Nanoseconds lineTime(const RunSetup& setup, std::size_t characters) {
    const int baud = lineSpeedAt(setup.speedPosition).value_or(0);
    return baud == 0 ? Nanoseconds(0) : Nanoseconds(1s) * static_cast<long>(characters) * 10 / baud;
}

// The data files in the order the download sends them: EEPROM first.
std::vector<Lines> filesToSend(const RunSetup& setup) {
    std::vector<Lines> files;
    if (setup.eepromTicked()) files.push_back(hexRecords(DataFile::Eeprom, setup.eepromRecords));
    if (setup.flashTicked()) files.push_back(hexRecords(DataFile::Flash, setup.flashRecords));
    return files;
}

Nanoseconds handshakeWorstCase(const RunSetup& setup) {
    Nanoseconds bound = mostReadyRequests * (longestWait + margin) + 1s;
    // Waiting for the active character has no end: the target's first answer
    // comes within a reaction's span, and a user gives up after that.
    if (setup.mode == StartMode::Wait) bound += longestReaction() + userPatience;
    return bound;
}

Nanoseconds worstCase(const RunSetup& setup, const std::vector<Lines>& files) {
    Nanoseconds bound = handshakeWorstCase(setup);
    for (const auto& file : files) {
        for (const auto& line : file)
            bound += sendsPerLine * (longestWait + lineTime(setup, line.size()) + margin);
        bound += longestWait + margin; // the bootloader's word at the end of the file
    }
    return bound;
}

// The records written, each with how often it went out in a row.
std::vector<std::pair<std::string, int>> lineSends(const Journal& journal) {
    std::vector<std::pair<std::string, int>> sends;
    for (const auto& write : journal.writes) {
        if (!write.bytes.starts_with(':')) continue;
        if (!sends.empty() && sends.back().first == write.bytes)
            ++sends.back().second;
        else
            sends.emplace_back(write.bytes, 1);
    }
    return sends;
}

Lines concatenated(const std::vector<Lines>& files) {
    Lines all;
    for (const auto& file : files)
        all.insert(all.end(), file.begin(), file.end());
    return all;
}

bool isReasonless(Outcome outcome) {
    return outcome == Outcome::Succeeded || outcome == Outcome::VersionShown ||
           outcome == Outcome::Cancelled || outcome == Outcome::Abandoned;
}

// The line number a question asks about; fails for any other Yes/No text.
int questionLine(const std::string& text) {
    for (const char* prefix :
         {texts::checksumQuestion, texts::flashQuestion, texts::noResponseQuestion}) {
        const std::string_view start(prefix);
        const std::string_view end(texts::continueQuestion);
        if (!text.starts_with(start) || !text.ends_with(end)) continue;
        const std::string number =
            text.substr(start.size(), text.size() - start.size() - end.size());
        FUZZ_CHECK(!number.empty() && number.size() < 6 &&
                   number.find_first_not_of("0123456789") == std::string::npos);
        return std::stoi(number);
    }
    FUZZ_FAIL("a question the download does not ask");
}

const char* successText(TickedFiles files) {
    switch (files) {
    case TickedFiles::Flash:
        return texts::flashSuccess;
    case TickedFiles::Eeprom:
        return texts::eepromSuccess;
    case TickedFiles::Both:
        return texts::bothSuccess;
    case TickedFiles::None:
        break;
    }
    return "";
}

// The one message that ends a download tells its outcome and reason.
void checkFinalMessage(const RunSetup& setup, const Message& message,
                       const DownloadResult& result) {
    const std::string& text = message.text;
    const bool failureRoute = text == texts::accessPortError || text == texts::transferError ||
                              text == texts::closePortError;
    const bool restarted = text.starts_with(texts::targetRestartedPrefix) &&
                           text.ends_with(texts::targetRestartedTail);
    FUZZ_CHECK((message.icon == Icon::Exclamation) == (failureRoute || restarted));
    const auto is = [&](Outcome outcome, EndReason reason) {
        FUZZ_CHECK(result.outcome == outcome);
        FUZZ_CHECK(result.reason == reason);
    };
    if (text == successText(setup.files))
        is(Outcome::Succeeded, EndReason::None);
    else if (text == texts::checkBoxToDownload)
        is(Outcome::VersionShown, EndReason::None);
    else if (text == texts::noResponse)
        is(Outcome::Failed, EndReason::NoBootloader);
    else if (text == texts::wrongBootloader)
        is(Outcome::Refused, EndReason::WrongBootloader);
    else if (text == texts::notPreparedForPackage)
        is(Outcome::Refused, EndReason::NotPackageBootloader);
    else if (text == texts::packageDoesNotFit)
        is(Outcome::Refused, EndReason::PackageMismatch);
    else if (text == texts::eepromNotSupported)
        is(Outcome::Refused, EndReason::EepromUnsupported);
    else if (text == texts::fileError && message.informativeText == texts::endNotConfirmed)
        is(Outcome::Failed, EndReason::EndNotConfirmed);
    else if (text == texts::fileError && message.informativeText == texts::flashFileWithoutData)
        is(Outcome::Failed, EndReason::FlashFileWithoutData);
    else if (text == texts::fileError || text == texts::eepromFileError ||
             text == texts::bothFilesError)
        is(Outcome::Failed, EndReason::FileError);
    else if (text == std::string(texts::fileError) + texts::noEndMarkerTail ||
             text == std::string(texts::bothFilesError) + texts::noEndMarkerTail ||
             text ==
                 std::string(texts::eepromFileError) + texts::noEndMarkerTail + texts::flashNotSent)
        is(Outcome::Failed, EndReason::NoEndMarker);
    else if (restarted)
        is(Outcome::Failed, EndReason::TargetRestarted);
    else if (text == texts::accessPortError)
        is(Outcome::Failed, openProblemReason(setup.openFailure.value_or(OpenProblem::None))
                                .value_or(EndReason::PortError));
    else if (text == texts::transferError)
        FUZZ_CHECK(result.outcome == Outcome::Failed && (result.reason == EndReason::TargetLost ||
                                                         result.reason == EndReason::PortError));
    else if (text == texts::closePortError)
        is(Outcome::Failed, EndReason::PortError);
    else
        FUZZ_FAIL("a download ended with a message it has no outcome for");
}

// At most one message that is not a question, and only at the end; every
// question before the end was answered Yes.
void checkMessages(const RunSetup& setup, const Journal& journal, const DownloadResult& result,
                   int mostLines) {
    const auto& shown = journal.messages;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto& message = shown[i].message;
        FUZZ_CHECK(message.title == "Korvel_Bootloader - V 2.1");
        if (i + 1 < shown.size())
            FUZZ_CHECK(message.buttons == Buttons::YesNo && shown[i].answer == Answer::Yes);
        if (message.buttons == Buttons::YesNo) {
            const int line = questionLine(message.text);
            FUZZ_CHECK(line >= 1 && line <= mostLines);
        }
    }
    FUZZ_CHECK(result.outcome != Outcome::Ignored);
    FUZZ_CHECK((result.reason == EndReason::None) == isReasonless(result.outcome));
    FUZZ_CHECK(result.line.has_value() == (result.reason == EndReason::LineRejected));

    const bool endsWithOk = !shown.empty() && shown.back().message.buttons == Buttons::Ok;
    switch (result.outcome) {
    case Outcome::Stopped: {
        FUZZ_CHECK(!shown.empty() && shown.back().answer == Answer::No);
        FUZZ_CHECK(result.reason == EndReason::LineRejected);
        FUZZ_CHECK(result.line == questionLine(shown.back().message.text));
        const long answered = shown.back().sequence;
        for (const auto& write : journal.writes)
            FUZZ_CHECK(write.sequence < answered); // nothing goes out after a No
        return;
    }
    case Outcome::Cancelled:
        FUZZ_CHECK(journal.cancelPressed.has_value());
        FUZZ_CHECK(!endsWithOk); // Cancel ends quietly
        return;
    case Outcome::Abandoned:
        FUZZ_CHECK(journal.programClosed.has_value());
        FUZZ_CHECK(!endsWithOk);
        return;
    default:
        break;
    }
    FUZZ_CHECK(endsWithOk);
    checkFinalMessage(setup, shown.back().message, result);
}

// After Cancel nothing more goes out and nothing more is asked, and the
// download ends within the one wait that hears no events.
void checkCancel(const RunSetup& setup, const Journal& journal, Nanoseconds endedAt) {
    if (!journal.cancelPressed) return;
    const long pressed = *journal.cancelPressed;
    for (const auto& write : journal.writes)
        if (write.sequence > pressed) FUZZ_FAIL("the download wrote to the target after Cancel");
    for (const auto& shown : journal.messages)
        if (shown.sequence > pressed && shown.message.buttons == Buttons::YesNo)
            FUZZ_FAIL("the download asked a question after Cancel");
    const Nanoseconds longestLine = lineTime(setup, 2 * 16 + 11);
    FUZZ_CHECK(endedAt - journal.cancelPressedAt <= longestWait + longestLine + margin);
    // Only the endless wait for the active character makes a user give up.
    if (journal.impatientCancel) FUZZ_CHECK(journal.writes.empty());
}

// A working bootloader that answers at once gets every file through, each line
// once; or refuses what it must refuse.
void checkPromptTarget(const RunSetup& setup, const Journal& journal, const DownloadResult& result,
                       const std::vector<Lines>& files) {
    const bool oldBootloader = setup.bootloaderVersion == "1" || setup.bootloaderVersion == "1.28";
    if (setup.controlPackage && setup.mode == StartMode::Jump) {
        // The ready reply then follows the active character, and only a reply
        // that starts with the package mark counts.
        FUZZ_CHECK(result.outcome == Outcome::Refused &&
                   result.reason == EndReason::NotPackageBootloader);
        return;
    }
    if (setup.files == TickedFiles::None) {
        FUZZ_CHECK(result.outcome == Outcome::VersionShown);
        return;
    }
    if (!setup.controlPackage && setup.eepromTicked() && oldBootloader) {
        FUZZ_CHECK(result.outcome == Outcome::Refused &&
                   result.reason == EndReason::EepromUnsupported);
        return;
    }
    FUZZ_CHECK(result.outcome == Outcome::Succeeded);
    FUZZ_CHECK(journal.messages.size() == 1);
    std::vector<std::string> lineWrites;
    for (const auto& write : journal.writes)
        if (write.bytes.starts_with(':')) lineWrites.push_back(write.bytes);
    FUZZ_CHECK(lineWrites == concatenated(files));
}

const char* outcomeName(Outcome outcome) {
    static constexpr const char* names[] = {"Succeeded", "VersionShown", "Refused",   "Failed",
                                            "Stopped",   "Cancelled",    "Abandoned", "Ignored"};
    return names[static_cast<int>(outcome)];
}

double milliseconds(Nanoseconds t) {
    return std::chrono::duration<double, std::milli>(t).count();
}

std::string printable(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text.push_back(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            text += escape;
        }
    }
    return text;
}

// What a stored input made the download do, for reading a finding:
// KORVEL_FUZZ_TRACE=1 fuzz_replay_conversation FILE
void trace(const Journal& journal, const DownloadResult& result, Nanoseconds endedAt) {
    // By fake time; at the same time what arrives comes first, then the
    // download's own doings in their order.
    std::vector<std::tuple<Nanoseconds, long, std::string>> events;
    for (const auto& arrival : journal.arrivals)
        events.emplace_back(arrival.at, 0, "arrives " + printable(arrival.bytes));
    for (const auto& write : journal.writes)
        events.emplace_back(write.at, write.sequence, "wrote " + printable(write.bytes));
    for (const auto& shown : journal.messages)
        events.emplace_back(shown.at, shown.sequence,
                            "shown " + shown.message.text +
                                (shown.message.buttons == Buttons::YesNo
                                     ? (shown.answer == Answer::Yes ? " -> Yes" : " -> No")
                                     : ""));
    if (journal.cancelPressed)
        events.emplace_back(journal.cancelPressedAt, *journal.cancelPressed, "Cancel pressed");
    if (journal.programClosed) events.emplace_back(endedAt, *journal.programClosed, "closed");
    std::sort(events.begin(), events.end());
    for (const auto& [at, sequence, text] : events)
        std::fprintf(stderr, "  %10.3f ms  %s\n", milliseconds(at), text.c_str());
    std::fprintf(stderr, "  %10.3f ms  ended %s (reason %d) after %ld waits\n",
                 milliseconds(endedAt), outcomeName(result.outcome),
                 static_cast<int>(result.reason), journal.steps);
}

struct Run {
    DownloadResult result;
    Nanoseconds endedAt{0};
    bool portOpen = false;
    bool filesLeftOpen = false;
};

} // namespace
} // namespace korvel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel;
    using namespace korvel::fuzz;
    static const korvel::testing::TempFolder folder;
    static DownloadFiles downloadFiles(folder);

    ScriptBytes script(data, size);
    const RunSetup setup = readSetup(script);
    const std::vector<Lines> files = filesToSend(setup);

    Journal journal;
    journal.timeBound =
        setup.stuckApplication ? handshakeWorstCase(setup) : worstCase(setup, files);
    DownloadState state;
    FakeClock clock;
    clock.phase = setup.clockPhase;
    ScriptedLink link(clock, script, setup, journal);
    ConversationView view(state, clock, link, setup, journal);
    view.fields[FileField::Application] =
        downloadFiles.dataFile(DataFile::Flash, setup.flashRecords);
    view.fields[FileField::Eeprom] = downloadFiles.dataFile(DataFile::Eeprom, setup.eepromRecords);
    view.fields[FileField::ControlPackage] =
        setup.controlPackage ? downloadFiles.controlPackage(setup) : "";

    const int filesBefore = openFileCount();
    Run run;
    {
        Downloader download(state, view, link, clock);
        run.result = download.run(setup.mode);
        run.endedAt = clock.now;
        run.portOpen = link.isOpen();
        run.filesLeftOpen = openFileCount() != filesBefore; // closed by the download itself
    }
    if (std::getenv("KORVEL_FUZZ_TRACE") != nullptr) trace(journal, run.result, run.endedAt);
    FUZZ_CHECK(!run.portOpen);
    FUZZ_CHECK(link.opens() <= 1);
    FUZZ_CHECK(!run.filesLeftOpen);
    FUZZ_CHECK(!state.downloadRunning);
    FUZZ_CHECK(run.endedAt <= journal.timeBound);

    int mostLines = 0;
    for (const auto& file : files)
        mostLines = std::max(mostLines, static_cast<int>(file.size()));
    checkMessages(setup, journal, run.result, mostLines);
    checkCancel(setup, journal, run.endedAt);

    // Lines go out in file order, each up to three times, none skipped (no two
    // lines in a row are the same, so each run of equal writes is one line).
    const auto sends = lineSends(journal);
    const Lines all = concatenated(files);
    FUZZ_CHECK(sends.size() <= all.size());
    for (std::size_t i = 0; i < sends.size(); ++i)
        FUZZ_CHECK(sends[i].first == all[i] && sends[i].second <= sendsPerLine);
    if (run.result.outcome == Outcome::Succeeded) FUZZ_CHECK(sends.size() == all.size());

    const bool untouched = !journal.cancelPressed && !journal.programClosed;
    if (setup.stuckApplication && !setup.openFailure && untouched) {
        FUZZ_CHECK(run.result.outcome == Outcome::Failed);
        FUZZ_CHECK(journal.messages.size() == 1 &&
                   journal.messages.back().message.text == texts::noResponse);
    }
    if (link.onlyPromptAnswers() && !setup.stuckApplication && !setup.openFailure && untouched)
        checkPromptTarget(setup, journal, run.result, files);
    return 0;
}
