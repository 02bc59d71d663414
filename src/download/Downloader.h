#pragma once

#include "Clock.h"
#include "DownloadState.h"
#include "DownloadView.h"
#include "LineReader.h"
#include "SerialLink.h"

#include <memory>
#include <optional>
#include <string>

namespace korvel {

enum class StartMode { Jump = 0, Wait = 1 }; // jump button, wait button

// How a download ended: what a front end needs beyond the messages already shown
// (the command line turns it into its exit status).
enum class Outcome {
    Succeeded,    // a "successfully downloaded" message
    VersionShown, // nothing to send: the bootloader's version was shown
    Refused,      // a selection check or the bootloader refused (message shown)
    Failed,       // a failure route ran, or the file's outcome was an error
    Stopped,      // the user answered No to a line's question
    Cancelled,    // Cancel ended it quietly
    Abandoned,    // the program is closing (DownloadAbandoned)
    Ignored,      // a download was already running
};

// Platform facts the download needs but must not look up itself.
struct DownloadSettings {
    char decimalSeparator = '.'; // the user's locale, for the control package version
};

// Performs one download from the selection checks to its last message.
// It asks the view to process events only where it has nothing else to do but
// wait (the view blocks there until something happens), and every stage ends by
// throwing: finish() for the quiet end, any other exception for the armed route.
// Stages, in the order the protocol runs them:
//   SelectionChecks.cpp, ControlPackage.cpp, PortSetup.cpp, Handshake.cpp,
//   RecordTransfer.cpp; Downloader.cpp holds the ends and the failure routes.
class Downloader {
public:
    Downloader(DownloadState& state, DownloadView& view, SerialLink& link, Clock& clock,
               DownloadSettings settings = {});

    Outcome run(StartMode mode);

private:
    enum class Route { AccessPort, Transfer, ClosePort, OpenFile, None };
    struct Ended {
        Outcome outcome;
    }; // thrown to leave the download from any depth

    void runStages(StartMode mode);

    // Selection (SelectionChecks.cpp, ControlPackage.cpp)
    void checkSelection();
    void checkStandardSelection();
    void readControlPackage();

    // Port (PortSetup.cpp)
    void setUpPort();
    void appendWaitingInput();
    void replaceWithWaitingInput();
    void waitForReadyReply();
    void waitAndAppend();
    int secondsSince(const ClockReading& start);

    // Handshake (Handshake.cpp)
    void handshake(StartMode mode);
    void waitModeHandshake();
    void jumpModeHandshake();
    [[noreturn]] void evaluateReply();
    void evaluatePackageReply();
    void evaluateStandardReply();
    [[noreturn]] void startTransferByFileKind();
    [[noreturn]] void nothingToSendEnd();

    // Transfer (RecordTransfer.cpp)
    [[noreturn]] void startEepromFile();
    [[noreturn]] void startFlashFile();
    [[noreturn]] void linePass();
    void sendLine(const std::string& line);
    void askVerdict();
    [[noreturn]] void endOfFileCheck();
    bool hasVerdict() const;
    bool hasAcceptance() const;
    bool acknowledgedWay() const;

    // Ends (Downloader.cpp)
    [[noreturn]] void finish(Outcome outcome);
    [[noreturn]] void refuse(const std::string& text, bool focusBrowse);
    Outcome abandon();
    void runRoute(Route route);
    void closeDataFile();
    void closePortIfOpen();
    Answer tell(const std::string& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None);
    bool received(const std::string& marker) const;
    void openDataFile(const std::string& name);

    DownloadState& state_;
    DownloadView& view_;
    SerialLink& link_;
    Clock& clock_;
    DownloadSettings settings_;

    // Values of one call
    Route armed_ = Route::AccessPort;
    float bootVersion_ = 0.0f;
    std::string received_;
    int downloadContent_ = 0; // 0 nothing, 1 flash, 2 EEPROM, 3 EEPROM then flash
    bool flashFollows_ = false;
    std::optional<LineReader> dataFile_; // at most one file open at a time
};

} // namespace korvel
