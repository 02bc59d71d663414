#pragma once

#include <functional>
#include <memory>

namespace korvel {

// SIGTERM and SIGHUP (`kill`, a desktop session that ends) as events of the Qt
// loop, so that the program can end the way its own Exit does instead of
// dying with the port open and the settings unsaved. The handler only writes
// the signal's number into a channel; `onSignal` runs where it is safe.
// One object at a time; the previous handlers come back when it goes.
// On Windows a console program gets them from its console (closed, the
// session ending); a window has none, and Windows asks it to close instead.
class ExitSignals {
public:
    explicit ExitSignals(std::function<void(int signal)> onSignal);
    ~ExitSignals();
    ExitSignals(const ExitSignals&) = delete;
    ExitSignals& operator=(const ExitSignals&) = delete;

private:
    struct Installed;
    std::unique_ptr<Installed> installed_;
};

} // namespace korvel
