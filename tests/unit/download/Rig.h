#pragma once
// An in-process test bench for the download engine: a fake clock, a serial link
// wired to a scripted target, and a view that records everything it is shown.
// Nothing waits on a real clock: whenever the engine waits, the view's event
// processing moves time to the next thing that would happen.

#include "Downloader.h"
#include "FakeTime.h"
#include "TempFolder.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvel::test {

using namespace std::chrono_literals;

using korvel::testing::FakeClock;

// The bootloader side, answering from the bytes it receives.
struct ScriptedTarget {
    std::string activeChar = "^";
    std::string readyReply = "V1.3!";
    bool answersJump = true;   // an application that starts its bootloader on "$"
    bool stuckInReset = false; // answers "$" with its active character, never restarts
    // When set, the application restarts into its bootloader on "$": the rest of
    // that write and whatever arrives until the restart ends is lost, then the
    // bootloader announces itself.
    Nanoseconds restartTime{0};
    int lineSpeed = 0; // when set, writes cross the line one after another at this speed
    bool answersReady = true;
    std::string announceOnOpen; // sent right after the port opens (wait mode)
    // Sent once the reset lines are asserted (the target's reset through a capacitor).
    std::string announceOnReset;
    Nanoseconds latency = 1ms;
    Nanoseconds characterTime{0}; // when set, answers arrive one character at a time
    // Verdict for a record: (record index from 1, line, send count from 1) -> reply.
    std::function<std::string(int, const std::string&, int)> verdict;
    std::string endOfFileReply = "@#";

    bool bootloaderRunning = false;
    Nanoseconds restartingUntil{0};
    int records = 0;
    std::string lastLine;
    int sendsOfLastLine = 0;
};

class FakeLink : public SerialLink {
public:
    FakeLink(FakeClock& clock, ScriptedTarget& target) : clock_(clock), target_(target) {}

    bool isOpen() const override { return open_; }
    void open() override;
    void close() override;
    void setPortNumber(int number) override { portNumber = number; }
    void setLineSettings(const std::string& text) override;
    void setXonXoff() override { xonXoff = true; }
    std::size_t bytesWaiting() override;
    std::string read() override;
    void write(std::string_view bytes) override;
    void waitForInput(std::chrono::nanoseconds maxWait) override;
    void setResetLines(ResetLines lines, bool asserted) override;

    // Bytes the target sends at `at` (fake time).
    void deliver(std::string bytes, Nanoseconds at);
    Nanoseconds nextArrival() const;

    std::vector<std::string> writes; // what went on the wire, one entry per write
    std::vector<Nanoseconds> writeTimes;
    std::vector<std::string> lineSettings;
    int portNumber = -1;
    bool xonXoff = false;
    bool failOpen = false;
    OpenProblem openProblem = OpenProblem::Other; // why a failed open failed
    bool failClose = false;
    bool failWrite = false;
    int opens = 0;
    bool open_ = false;
    // Every change of the modem lines, on the fake clock.
    struct LineChange {
        ResetLines lines;
        bool asserted;
        Nanoseconds at;
        bool operator==(const LineChange&) const = default;
    };
    std::vector<LineChange> lineChanges;
    bool hasModemLines = true; // false: a pseudo-terminal

private:
    void answer(std::string_view bytes, Nanoseconds crossed);
    FakeClock& clock_;
    ScriptedTarget& target_;
    std::deque<std::pair<Nanoseconds, std::string>> inbound_;
    Nanoseconds lineFreeAt_{0}; // when the last write has crossed the line
};

class RecordingView : public DownloadView {
public:
    RecordingView(DownloadState& state, FakeClock& clock, FakeLink& link)
        : state_(state), clock_(clock), link_(link) {}

    bool isTicked(ContentBox box) override { return ticked[box]; }
    void untickEepromBox() override;
    void setEepromRowEnabled(bool enabled) override;
    std::string fieldText(FileField field) override { return fields[field]; }
    void setFieldText(FileField field, const std::string& text) override;
    int portPosition() override { return port; }
    int speedPosition() override { return speed; }
    std::string caption() override { return "Korvel_Bootloader - V 2.1"; }
    void setStatus(const std::string& text) override { log.push_back("status: " + text); }
    void setVersionLabel(const std::string& text) override;
    void showVersionLabel() override { versionShown = true; }
    void setCountLabel(const std::string& text) override { log.push_back("count: " + text); }
    void showCountLabel() override {}
    void startCountRefresh() override { refreshing = true; }
    void stopCountRefresh() override { refreshing = false; }
    void showBusyArrangement() override { log.push_back("busy"); }
    void showIdleArrangement() override { log.push_back("idle"); }
    Answer showMessage(const Message& message) override;
    void focusApplicationBrowse() override { log.push_back("focus browse"); }
    void processPendingEvents() override;
    void processWaitingEvents() override;

    std::map<ContentBox, bool> ticked{{ContentBox::Flash, false},
                                      {ContentBox::Eeprom, false},
                                      {ContentBox::ControlPackage, false}};
    std::map<FileField, std::string> fields;
    int port = 0;
    int speed = 5;
    bool eepromRowEnabled = true;
    bool versionShown = false;
    std::string versionLabel;
    bool refreshing = false;

    std::vector<std::string> log; // every status, arrangement, label and message in order
    std::vector<Message> messages;
    std::deque<Answer> answers;            // answers to Yes/No questions; Yes when empty
    std::function<void()> onEvents;        // runs inside every event processing
    std::function<void()> onWaitingEvents; // runs inside every processing without a wait
    long quickRounds = 0;
    long eventRounds = 0;

private:
    DownloadState& state_;
    FakeClock& clock_;
    FakeLink& link_;
};

// Everything one download needs, wired together.
struct Rig {
    Rig();
    Outcome run(StartMode mode); // the outcome; the whole result stays in `result`
    std::vector<std::string> messageTexts() const;
    std::string wire() const;                    // all writes joined
    std::vector<std::string> lineWrites() const; // writes that are records

    DownloadState state;
    FakeClock clock;
    ScriptedTarget target;
    FakeLink link{clock, target};
    RecordingView view{state, clock, link};
    DownloadSettings settings;
    DownloadResult result;
};

using korvel::testing::TempFolder;

// A download of data files written for the test: the flash file as app.hex,
// the EEPROM file as ee.eep, each ticking its box; a bootloader that reports
// `version` (standard kind).
struct FileRig : Rig {
    explicit FileRig(const std::string& version = "1.3") {
        target.readyReply = "V" + version + "!";
    }
    void flash(const std::string& contents) {
        view.ticked[ContentBox::Flash] = true;
        view.fields[FileField::Application] = dir.write("app.hex", contents);
    }
    void eeprom(const std::string& contents) {
        view.ticked[ContentBox::Eeprom] = true;
        view.fields[FileField::Eeprom] = dir.write("ee.eep", contents);
    }
    TempFolder dir;
};

// Intel HEX data records of 16 bytes each and an end-of-file record, joined by `eol`.
std::string hexFile(int dataRecords, const std::string& eol = "\r\n");
// Number of open file descriptors of this process.
int openFileCount();

} // namespace korvel::test
