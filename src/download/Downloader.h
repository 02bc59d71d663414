#pragma once

#include "Clock.h"
#include "DownloadResult.h"
#include "DownloadState.h"
#include "DownloadView.h"
#include "LineReader.h"
#include "SerialLink.h"
#include "TransferLines.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

enum class StartMode { Jump = 0, Wait = 1 }; // jump button, wait button

// Platform facts the download needs but must not look up itself.
struct DownloadSettings {
    char decimalSeparator = '.'; // the user's locale, for the control package version
    ResetPulse reset = {};       // wait mode resets the target by these lines first
    // Intel HEX data files are checked whole before the port is opened; off,
    // they go to the bootloader unchecked (to test the bootloader's own checks).
    bool checkHexFiles = true;
    // Wait mode: how long the bootloader has to announce itself, from the
    // moment the wait begins (after the reset, when one is made). None: no
    // limit, the user resets the target or cancels.
    std::optional<Nanoseconds> announcementLimit = std::nullopt;
    // Data sent as merged records of up to 128 bytes (RecordMerge.h) instead
    // of the files' own lines.
    bool mergeRecords = false;
    // A rate beyond the speed list (korvel-load's --baud 1000000): used instead
    // of the view's speed position.
    std::optional<int> lineSpeed = std::nullopt;
};

// Performs one download from the selection checks to its last message.
// run() calls the stages in the order the protocol runs them; a stage that ends
// the download returns how it ended, one that does not returns nothing and the
// next stage follows. A step that cannot be carried out throws, and the one
// handler in run() takes the route armed at that moment.
// It asks the view to process events only where it has nothing else to do but
// wait (the view blocks there until something happens).
// Files, in stage order: SelectionChecks.cpp, ControlPackage.cpp, FileChecks.cpp, PortSetup.cpp,
// Handshake.cpp, RecordTransfer.cpp; Downloader.cpp holds run(), the ends and
// the failure routes.
class Downloader {
public:
    Downloader(DownloadState& state, DownloadView& view, SerialLink& link, Clock& clock,
               DownloadSettings settings = {});

    DownloadResult run(StartMode mode);

private:
    enum class Route { AccessPort, Transfer, ClosePort, OpenFile, None };
    enum class OpenFileRole { ControlPackage, DataFile };
    // The bootloader's word at the end of a data file, best first.
    enum class FileVerdict { Written, NotWritten, NoEndMarker, TargetRestarted };
    // What a stage hands on: nothing when the next stage follows, else the end.
    using StageEnd = std::optional<DownloadResult>;

    DownloadResult runStages(StartMode mode);

    // Selection (SelectionChecks.cpp, ControlPackage.cpp)
    StageEnd checkSelection();
    StageEnd checkStandardSelection();
    StageEnd readControlPackage();
    std::string packageLine(const std::string& field, int number);
    StageEnd checkDataFiles(); // FileChecks.cpp
    StageEnd checkDataFile(FileField field);

    // Port (PortSetup.cpp)
    void setUpPort();
    void appendWaitingInput();
    void replaceWithWaitingInput();
    StageEnd waitForReadyReply(std::optional<std::size_t> newActiveFrom = std::nullopt);
    Nanoseconds lineTime(std::size_t characters) const;
    void waitAndAppend();
    int secondsSince(const ClockReading& start);

    // Handshake (Handshake.cpp)
    StageEnd handshake(StartMode mode);
    StageEnd waitModeHandshake();
    StageEnd waitForAnnouncement();
    DownloadResult noAnnouncement(Nanoseconds limit);
    StageEnd resetTarget();
    void holdResetLines(bool asserted);
    StageEnd jumpModeHandshake();
    StageEnd evaluateReply();
    StageEnd evaluatePackageReply();
    StageEnd evaluateStandardReply();
    DownloadResult nothingToSendEnd();
    std::optional<std::size_t> readyReplyStart() const;
    bool readyReplyReceived() const { return readyReplyStart().has_value(); }
    std::string noReplyHint() const;
    void noteRequest() { requestAnswerFrom_ = received_.size(); }

    // Transfer (RecordTransfer.cpp)
    StageEnd sendDataFile(FileKind kind);
    StageEnd countLines();
    StageEnd sendLines();
    StageEnd sendLine(std::string_view line);
    void waitForVerdict(Nanoseconds onTheLine);
    StageEnd askVerdict();
    FileVerdict endOfFileCheck();
    DownloadResult reportFiles();
    DownloadResult targetRestarted(int line);
    int lineNumber() const;
    std::string_view verdicts() const;
    bool answered(const std::string& marker) const;
    bool hasVerdict() const;
    bool hasAcceptance() const;
    bool restartAnnounced() const;
    bool acknowledgedWay() const;

    // Ends (Downloader.cpp)
    DownloadResult finish(Outcome outcome, EndReason reason = EndReason::None);
    DownloadResult refuse(const std::string& text, EndReason reason);
    DownloadResult ended(Outcome outcome, EndReason reason = EndReason::None) const;
    DownloadResult abandon();
    EndReason failureReason(const std::exception_ptr& failure) const;
    void runRoute(Route route, const std::string& why = {});
    static std::string failureDetail(const std::exception_ptr& failure);
    void closeDataFile();
    void closePortIfOpen();
    Answer tell(const std::string& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                std::string informativeText = {});
    bool received(const std::string& marker) const;
    void openDataFile(const std::string& name, OpenFileRole role);
    void openTransferLines(const std::string& name);

    DownloadState& state_;
    DownloadView& view_;
    SerialLink& link_;
    Clock& clock_;
    DownloadSettings settings_;

    // Values of one call
    Route armed_ = Route::AccessPort;
    int lineSpeed_ = 0; // baud; 0 when the speed list names none
    float bootVersion_ = 0.0f;
    std::optional<std::string> bootVersionText_; // as the version label shows it
    std::string received_;
    std::size_t requestAnswerFrom_ = 0; // where the answer to the latest request begins
    int downloadContent_ = 0; // 0 nothing, 1 flash, 2 EEPROM, 3 EEPROM then flash
    bool flashFollows_ = false;
    FileVerdict lastFileVerdict_ = FileVerdict::Written; // the file sent last
    bool eepromFileFailed_ = false; // refused before a flash file that followed it
    std::optional<int> rejectedLine_;
    // At most one file open at a time: the control package, or a data file's lines.
    std::optional<LineReader> dataFile_;
    std::unique_ptr<TransferLines> sentLines_;
    bool dataRecordSent_ = false; // by the file being sent
    OpenFileRole openFileRole_ = OpenFileRole::DataFile;
};

} // namespace korvel
