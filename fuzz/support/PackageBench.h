#pragma once
// The smallest world a download can run in up to its port: a view that keeps
// the fields and records what it is told, a port that refuses to open, and a
// clock that never moves. A control package download in it reads the package
// and ends at the port, which is all the control package fuzz target needs.

#include "Downloader.h"
#include "QuietView.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvel::fuzz {

class StoppedClock : public Clock {
public:
    ClockReading read() override { return {}; }
};

class RefusingLink : public SerialLink {
public:
    bool isOpen() const override { return false; }
    void open() override;
    void close() override {}
    void setPortNumber(int) override {}
    void setLineSettings(const std::string&) override {}
    void setXonXoff() override {}
    std::size_t bytesWaiting() override { return 0; }
    std::string read() override { return {}; }
    void write(std::string_view) override;
    void waitForInput(std::chrono::nanoseconds) override;
    void setResetLines(ResetLines, bool) override {}
};

class RecordingView : public QuietView {
public:
    bool isTicked(ContentBox box) override { return box == ContentBox::ControlPackage; }
    void untickEepromBox() override {}
    std::string fieldText(FileField field) override { return fields[field]; }
    void setFieldText(FileField field, const std::string& text) override;
    int speedPosition() override { return 5; }
    Answer showMessage(const Message& message) override;
    void processPendingEvents() override;
    void processWaitingEvents() override;

    std::map<FileField, std::string> fields;
    std::vector<std::pair<FileField, std::string>> rewrites; // every setFieldText, in order
    std::vector<Message> messages;
};

} // namespace korvel::fuzz
