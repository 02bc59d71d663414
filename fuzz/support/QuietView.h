#pragma once

#include "DownloadView.h"

namespace korvel::fuzz {

// What a fuzz bench's view shows no one: labels, arrangements and focus are
// taken and dropped, so a bench writes only what it checks.
class QuietView : public DownloadView {
public:
    void setEepromRowEnabled(bool) override {}
    int portPosition() override { return 0; }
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
    void focusApplicationBrowse() override {}
};

} // namespace korvel::fuzz
