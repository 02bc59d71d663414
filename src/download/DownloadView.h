#pragma once

#include <stdexcept>
#include <string>

namespace korvel {

enum class ContentBox { Flash, Eeprom, ControlPackage }; // FlashCheck, EepromCheck, ControlCheck
enum class FileField { Application, Eeprom, ControlPackage }; // Text1, Text11, Text100
enum class Buttons { Ok, YesNo };
enum class Icon { None, Exclamation };
enum class Answer { Yes, No }; // an OK box answers Yes

struct Message {
    std::string text;
    std::string title;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    // Said below the text in smaller print, where a front end has more to
    // explain than the download knows (why the port could not be opened).
    std::string informativeText = {};

    bool operator==(const Message&) const = default;
};

// Thrown by a view (from processPendingEvents or showMessage) when the program
// is closing during a download: the engine then stops at once, closes the data
// file and the port, and shows nothing more.
class DownloadAbandoned : public std::runtime_error {
public:
    DownloadAbandoned() : std::runtime_error("download abandoned") {}
};

// Everything the download reads from or shows on its front end: the window's
// controls, or their counterparts in a console or a test.
class DownloadView {
public:
    virtual ~DownloadView() = default;

    virtual bool isTicked(ContentBox box) = 0;
    virtual void untickEepromBox() = 0;
    virtual void setEepromRowEnabled(bool enabled) = 0; // EEPROM box, field and Browse button

    virtual std::string fieldText(FileField field) = 0;
    virtual void setFieldText(FileField field, const std::string& text) = 0;

    virtual int portPosition() = 0;  // port list index from 0, -1 when none chosen
    virtual int speedPosition() = 0; // speed list index from 0, -1 when none chosen

    virtual std::string caption() = 0; // title of every message of a download

    virtual void setStatus(const std::string& text) = 0;
    virtual void setVersionLabel(const std::string& text) = 0;
    virtual void showVersionLabel() = 0;

    // The count label; while its refresh runs, the front end shows the state's
    // linesRemaining in it once a second.
    virtual void setCountLabel(const std::string& text) = 0;
    virtual void showCountLabel() = 0;
    virtual void startCountRefresh() = 0;
    virtual void stopCountRefresh() = 0;

    virtual void showBusyArrangement() = 0;
    virtual void showIdleArrangement() = 0;

    virtual Answer showMessage(const Message& message) = 0;
    virtual void focusApplicationBrowse() = 0;

    // The download's only wait point: handles clicks, keys, timer ticks and
    // serial input, blocking until at least one of them has happened.
    virtual void processPendingEvents() = 0;
    // Handles what is already waiting (a click on Cancel, Ctrl-C) and returns at
    // once: for long work that has no wait of its own, such as counting lines.
    virtual void processWaitingEvents() = 0;
};

} // namespace korvel
