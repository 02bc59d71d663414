#include "PackageBench.h"

#include "FuzzCheck.h"

namespace korvel::fuzz {

void RefusingLink::open() {
    throw SerialLinkError("no such port");
}

// Nothing may reach the line or wait for it: the port never opened.
void RefusingLink::write(std::string_view) {
    FUZZ_FAIL("written to a port that is not open");
}
void RefusingLink::waitForInput(std::chrono::nanoseconds) {
    FUZZ_FAIL("waited on a port that is not open");
}

void RecordingView::setFieldText(FileField field, const std::string& text) {
    fields[field] = text;
    rewrites.emplace_back(field, text);
}

Answer RecordingView::showMessage(const Message& message) {
    messages.push_back(message);
    return Answer::Yes;
}

// With no port, nothing can be waited for; a wait here would never end.
void RecordingView::processPendingEvents() {
    FUZZ_FAIL("waited for events before the port was open");
}

void RecordingView::processWaitingEvents() {}

} // namespace korvel::fuzz
