// A download's entry, its ends and its failure routes.
#include "Downloader.h"

#include "Texts.h"

namespace korvel {

Downloader::Downloader(DownloadState& state, DownloadView& view, SerialLink& link, Clock& clock,
                       DownloadSettings settings)
    : state_(state), view_(view), link_(link), clock_(clock), settings_(settings) {}

Outcome Downloader::run(StartMode mode) {
    if (state_.downloadRunning) return Outcome::Ignored;
    state_.downloadRunning = true;
    struct RunningFlag {
        bool& running;
        ~RunningFlag() { running = false; }
    } runningFlag{state_.downloadRunning};

    armed_ = Route::AccessPort;
    bootVersion_ = 0.0f;
    received_.clear();
    downloadContent_ = 0;
    flashFollows_ = false;

    try {
        runStages(mode);
    } catch (const Ended& end) {
        return end.outcome;
    } catch (const DownloadAbandoned&) {
        return abandon();
    } catch (...) {
        try {
            runRoute(armed_);
        } catch (const DownloadAbandoned&) {
            return abandon();
        }
        return Outcome::Failed;
    }
    return Outcome::Failed; // every stage ends through finish() or a route
}

// The program is closing: stop at once and show nothing more.
Outcome Downloader::abandon() {
    closeDataFile();
    closePortIfOpen();
    return Outcome::Abandoned;
}

void Downloader::runStages(StartMode mode) {
    checkSelection();
    setUpPort();
    handshake(mode);
}

void Downloader::finish(Outcome outcome) {
    armed_ = Route::ClosePort;
    closeDataFile();
    closePortIfOpen();
    view_.showIdleArrangement();
    throw Ended{outcome};
}

void Downloader::refuse(const std::string& text, bool focusBrowse) {
    tell(text);
    if (focusBrowse) view_.focusApplicationBrowse();
    throw Ended{Outcome::Refused};
}

// Every route also closes the data file and the port quietly: whichever stage
// failed, the download must not leave either open behind it.
void Downloader::runRoute(Route route) {
    auto fail = [this](const std::string& text) { tell(text, Buttons::Ok, Icon::Exclamation); };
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
}

void Downloader::closePortIfOpen() {
    try {
        if (link_.isOpen()) link_.close();
    } catch (const SerialLinkError&) {
        // Closing is best effort: the port is being given up either way.
    }
}

Answer Downloader::tell(const std::string& text, Buttons buttons, Icon icon) {
    return view_.showMessage(Message{text, view_.caption(), buttons, icon});
}

bool Downloader::received(const std::string& marker) const {
    return received_.find(marker) != std::string::npos;
}

void Downloader::openDataFile(const std::string& name) {
    closeDataFile();
    dataFile_.emplace(name);
}

} // namespace korvel
