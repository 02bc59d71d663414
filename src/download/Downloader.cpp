// A download's entry, its ends and its failure routes.
#include "Downloader.h"

#include "OpenProblemReason.h"
#include "Texts.h"

namespace korvel {

Downloader::Downloader(DownloadState& state, DownloadView& view, SerialLink& link, Clock& clock,
                       DownloadSettings settings)
    : state_(state), view_(view), link_(link), clock_(clock), settings_(settings) {}

DownloadResult Downloader::run(StartMode mode) {
    if (state_.downloadRunning) return ended(Outcome::Ignored);
    state_.downloadRunning = true;
    struct RunningFlag {
        bool& running;
        ~RunningFlag() { running = false; }
    } runningFlag{state_.downloadRunning};

    armed_ = Route::AccessPort;
    bootVersion_ = 0.0f;
    bootVersionText_.reset();
    received_.clear();
    requestAnswerFrom_ = 0;
    downloadContent_ = 0;
    flashFollows_ = false;
    lastFileVerdict_ = FileVerdict::Written;
    eepromFileFailed_ = false;
    rejectedLine_.reset();

    try {
        return runStages(mode);
    } catch (const DownloadAbandoned&) {
        return abandon();
    } catch (...) {
        const EndReason reason = failureReason(std::current_exception());
        try {
            runRoute(armed_, failureDetail(std::current_exception()));
        } catch (const DownloadAbandoned&) {
            return abandon();
        }
        return ended(Outcome::Failed, reason);
    }
}

// One download, stage by stage.
DownloadResult Downloader::runStages(StartMode mode) {
    if (auto end = checkSelection()) return *end;
    if (auto end = checkDataFiles()) return *end;
    setUpPort();
    if (auto end = handshake(mode)) return *end;
    if (auto end = evaluateReply()) return *end;
    if (state_.fileKind == FileKind::None) return nothingToSendEnd();
    if (state_.fileKind == FileKind::Eeprom)
        if (auto end = sendDataFile(FileKind::Eeprom)) return *end;
    if (flashFollows_)
        if (auto end = sendDataFile(FileKind::Flash)) return *end;
    return reportFiles();
}

// The program is closing: stop at once and show nothing more.
DownloadResult Downloader::abandon() {
    closeDataFile();
    closePortIfOpen();
    return ended(Outcome::Abandoned);
}

DownloadResult Downloader::ended(Outcome outcome, EndReason reason) const {
    return DownloadResult{outcome, reason,
                          reason == EndReason::LineRejected ? rejectedLine_ : std::nullopt,
                          bootVersionText_};
}

DownloadResult Downloader::finish(Outcome outcome, EndReason reason) {
    armed_ = Route::ClosePort;
    closeDataFile();
    closePortIfOpen();
    view_.showIdleArrangement();
    return ended(outcome, reason);
}

// A selection check said no: nothing has been opened yet.
DownloadResult Downloader::refuse(const std::string& text, EndReason reason) {
    tell(text);
    view_.focusApplicationBrowse();
    return ended(Outcome::Refused, reason);
}

// The reason follows from what failed and where: the armed route tells the
// stage, the open file's role tells which file could not be read.
EndReason Downloader::failureReason(const std::exception_ptr& failure) const {
    try {
        std::rethrow_exception(failure);
    } catch (const SerialLinkError& e) {
        if (const auto reason = openProblemReason(e.openProblem())) return *reason;
        return armed_ == Route::Transfer ? EndReason::TargetLost : EndReason::PortError;
    } catch (...) {
        if (armed_ == Route::ClosePort) return EndReason::PortError;
        return openFileRole_ == OpenFileRole::ControlPackage ? EndReason::BadPackageFile
                                                             : EndReason::DataFileUnreadable;
    }
}

// What the route's message cannot say, below it: where a control package
// file is no package.
std::string Downloader::failureDetail(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PackageFileError& e) {
        return std::string(e.what()) + ".";
    } catch (...) {
        return {};
    }
}

// Every route also closes the data file and the port quietly: whichever stage
// failed, the download must not leave either open behind it.
void Downloader::runRoute(Route route, const std::string& why) {
    auto fail = [this, &why](const std::string& text) {
        tell(text, Buttons::Ok, Icon::Exclamation, why);
    };
    switch (route) {
    case Route::AccessPort:
        closeDataFile();
        closePortIfOpen();
        fail(texts::accessPortError);
        break;
    case Route::Transfer:
        fail(texts::transferError);
        closeDataFile();
        closePortIfOpen();
        break;
    case Route::ClosePort:
        closeDataFile();
        closePortIfOpen();
        fail(texts::closePortError);
        break;
    case Route::OpenFile: {
        closePortIfOpen();
        closeDataFile();
        const auto field =
            state_.fileKind == FileKind::Flash ? FileField::Application : FileField::Eeprom;
        fail(texts::openFileErrorPrefix + view_.fieldText(field) + ".");
        break;
    }
    case Route::None:
        return;
    }
    view_.showIdleArrangement();
}

void Downloader::closeDataFile() {
    dataFile_.reset();
    sentLines_.reset();
}

void Downloader::closePortIfOpen() {
    try {
        if (link_.isOpen()) link_.close();
    } catch (const SerialLinkError&) {
        // Closing is best effort: the port is being given up either way.
    }
}

Answer Downloader::tell(const std::string& text, Buttons buttons, Icon icon,
                        std::string informativeText) {
    return view_.showMessage(
        Message{text, view_.caption(), buttons, icon, std::move(informativeText)});
}

bool Downloader::received(const std::string& marker) const {
    return received_.find(marker) != std::string::npos;
}

void Downloader::openDataFile(const std::string& name, OpenFileRole role) {
    closeDataFile();
    openFileRole_ = role;
    dataFile_.emplace(name);
}

void Downloader::openTransferLines(const std::string& name) {
    closeDataFile();
    openFileRole_ = OpenFileRole::DataFile;
    sentLines_ = std::make_unique<FileTransferLines>(name);
}

} // namespace korvel
