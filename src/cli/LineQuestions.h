#pragma once

#include "CommandLine.h"
#include "Console.h"
#include "DownloadState.h"
#include "DownloadView.h"
#include "Interrupts.h"

#include <string>

namespace korvel::cli {

// Answers the per-line questions ("... Continue with download?") by the
// --on-line-error policy, asking on standard input when told to.
class LineQuestions {
public:
    LineQuestions(LineErrorPolicy policy, Console& console, Interrupts& interrupts,
                  const DownloadState& state)
        : policy_(policy), console_(console), interrupts_(interrupts), state_(state) {}

    Answer answer(const std::string& question);

private:
    Answer ask(const std::string& question);
    bool readAnswerLine(std::string& line); // false on end of input or Ctrl-C

    LineErrorPolicy policy_;
    Console& console_;
    Interrupts& interrupts_;
    const DownloadState& state_;
};

} // namespace korvel::cli
