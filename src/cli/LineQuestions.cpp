#include "LineQuestions.h"

#include <algorithm>
#include <cctype>
#include "StandardInput.h"

#include <unistd.h>

namespace korvel::cli {

namespace {

const std::string choices = " [y/N] ";

bool isYes(std::string text) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }),
        text.end());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text == "y" || text == "yes";
}

} // namespace

Answer LineQuestions::answer(const std::string& question) {
    if (interrupts_.abandonRequested()) throw DownloadAbandoned();
    // After Ctrl-C the user has already said to stop.
    if (state_.cancelRequested) {
        console_.line(question + choices + "n");
        return Answer::No;
    }
    switch (policy_) {
    case LineErrorPolicy::Continue:
        console_.line(question + choices + "y");
        return Answer::Yes;
    case LineErrorPolicy::Stop:
        console_.line(question + choices + "n");
        return Answer::No;
    case LineErrorPolicy::Ask:
        break;
    }
    return ask(question);
}

Answer LineQuestions::ask(const std::string& question) {
    console_.prompt(question + choices);
    std::string line;
    const bool answered = readAnswerLine(line);
    if (interrupts_.abandonRequested()) throw DownloadAbandoned();
    if (!answered) {
        console_.line(""); // leave the prompt's line
        return Answer::No;
    }
    // A terminal has echoed the answer already; from a pipe it is shown here.
    if (!::isatty(STDIN_FILENO)) console_.line(line);
    return isYes(line) ? Answer::Yes : Answer::No;
}

bool LineQuestions::readAnswerLine(std::string& line) {
    for (;;) {
        char c = 0;
        switch (readStandardInput(interrupts_.pending(), c)) {
        case InputEvent::Signal:
            interrupts_.countPending(); // the first press sets the cancel request
            return false;
        case InputEvent::Closed:
            return false;
        case InputEvent::Byte:
            break;
        }
        if (c == '\n') return true;
        line.push_back(c);
    }
}

} // namespace korvel::cli
