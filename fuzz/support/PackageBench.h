#pragma once
// The smallest world a download can run in up to its port: a view that keeps
// the fields and records what it is told, a port that refuses to open, and a
// clock that never moves. A control package download in it reads the package
// and ends at the port, which is all the control package fuzz target needs.

#include "Downloader.h"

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
};

class RecordingView : public DownloadView {
public:
    bool isTicked(ContentBox box) override { return box == ContentBox::ControlPackage; }
    void untickEepromBox() override {}
    void setEepromRowEnabled(bool) override {}
    std::string fieldText(FileField field) override { return fields[field]; }
    void setFieldText(FileField field, const std::string& text) override;
    int portPosition() override { return 0; }
    int speedPosition() override { return 5; }
    std::string caption() override { return "Korvel_Bootloader - V 2.1"; }
    void setStatus(const std::string&) override {}
    void setVersionLabel(const std::string&) override {}
    void showVersionLabel() override {}
    void setCountLabel(const std::string&) override {}
    void showCountLabel() override {}
    void startCountRefresh() override {}
    void stopCountRefresh() override {}
    void showBusyArrangement() override {}
    void showIdleArrangement() override {}
    Answer showMessage(const Message& message) override;
    void focusApplicationBrowse() override {}
    void processPendingEvents() override;
    void processWaitingEvents() override;

    std::map<FileField, std::string> fields;
    std::vector<std::pair<FileField, std::string>> rewrites; // every setFieldText, in order
    std::vector<Message> messages;
};

} // namespace korvel::fuzz
