#pragma once
// A world for one download against a scripted target, in fake time: a clock
// that only the bench moves, a serial link whose far end plays the script, and
// a view that answers questions and presses Cancel as the script says. Whenever
// the download waits, time moves on to the next thing that would happen, so a
// run that would take minutes on a real line takes microseconds, and every
// wait, write and message is journalled for the fuzz target's checks.

#include "Downloader.h"
#include "FakeTime.h"
#include "QuietView.h"
#include "TargetScript.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::fuzz {

using namespace std::chrono_literals;

// Longer than any wait of a download that has something to wait for; only the
// wait for a target's active character (wait mode) has no end of its own, and
// a user gives up on it after this long.
inline constexpr Nanoseconds userPatience = 30s;
inline constexpr Nanoseconds never = Nanoseconds::max();

using korvel::testing::FakeClock;

// Everything the download did, in order: `sequence` orders what happens at the
// same fake time.
struct Journal {
    struct Write {
        long sequence;
        Nanoseconds at;
        std::string bytes;
    };
    struct Arrival {
        Nanoseconds at;
        std::string bytes;
    };
    struct Shown {
        long sequence;
        Nanoseconds at;
        Message message;
        Answer answer;
    };

    long next() { return ++sequence; }
    // One wait of the download; fails once the waits or the time exceed their bounds.
    void step(Nanoseconds now);

    long sequence = 0;
    std::vector<Write> writes;
    std::vector<Shown> messages;
    std::optional<long> cancelPressed;
    Nanoseconds cancelPressedAt{0};
    bool impatientCancel = false; // the user gave up waiting for the active character
    std::optional<long> programClosed;
    long steps = 0;
    std::vector<Arrival> arrivals; // what the target sent, in the order it decided to
    Nanoseconds timeBound = never;
};

// What a working target of the download's kind says.
struct TargetRole {
    std::string activeChar;
    std::string readyReply;
};

TargetRole roleFor(const RunSetup& setup);

class ScriptedLink : public SerialLink {
public:
    ScriptedLink(FakeClock& clock, ScriptBytes& script, const RunSetup& setup, Journal& journal)
        : clock_(clock), script_(script), setup_(setup), role_(roleFor(setup)), journal_(journal) {}

    bool isOpen() const override { return open_; }
    void open() override;
    void close() override;
    void setPortNumber(int) override { failIfGone(); }
    void setLineSettings(const std::string& text) override;
    void setXonXoff() override { failIfGone(); }
    std::size_t bytesWaiting() override;
    std::string read() override;
    void write(std::string_view bytes) override;
    void waitForInput(std::chrono::nanoseconds maxWait) override;
    void setResetLines(ResetLines, bool) override { failIfGone(); }

    Nanoseconds nextArrival() const;
    // The last moment anything went over the line either way.
    Nanoseconds lastActivity() const;
    // Every reaction so far was a working bootloader's prompt answer.
    bool onlyPromptAnswers() const { return onlyPromptAnswers_; }
    int opens() const { return opens_; }

private:
    void use();
    void failIfGone() const;
    void react(const Reaction& reaction, Nanoseconds crossed, const std::string& proper);
    std::string properAnswer(std::string_view written);
    void schedule(std::string bytes, Nanoseconds at);
    Nanoseconds lineTime(std::size_t characters) const;

    FakeClock& clock_;
    ScriptBytes& script_;
    const RunSetup& setup_;
    const TargetRole role_;
    Journal& journal_;

    bool open_ = false;
    int opens_ = 0;
    int baud_ = 0;
    bool bootloaderRunning_ = false;
    bool onlyPromptAnswers_ = true;
    Nanoseconds vanishesAt_ = never;
    Nanoseconds openedAt_{0};
    Nanoseconds lastWrite_{0};
    std::deque<std::pair<Nanoseconds, std::string>> inbound_; // in order of arrival
    std::vector<Nanoseconds> arrivalTimes_;
};

class ConversationView : public QuietView {
public:
    ConversationView(DownloadState& state, FakeClock& clock, ScriptedLink& link,
                     const RunSetup& setup, Journal& journal)
        : state_(state), clock_(clock), link_(link), setup_(setup), journal_(journal) {}

    bool isTicked(ContentBox box) override;
    void untickEepromBox() override { eepromUnticked = true; }
    std::string fieldText(FileField field) override { return fields[field]; }
    void setFieldText(FileField field, const std::string& text) override { fields[field] = text; }
    int speedPosition() override { return setup_.speedPosition; }
    Answer showMessage(const Message& message) override;
    void processPendingEvents() override;
    void processWaitingEvents() override;

    std::map<FileField, std::string> fields;
    bool eepromUnticked = false;

private:
    void takeUserAction();
    void giveUpWaiting();

    DownloadState& state_;
    FakeClock& clock_;
    ScriptedLink& link_;
    const RunSetup& setup_;
    Journal& journal_;
    bool actionTaken_ = false;
    int questions_ = 0;
};

} // namespace korvel::fuzz
