#pragma once

#include "Patience.h"

#include <QProcess>
#include <QStringList>
#include <functional>
#include <string>

using korvel::testing::patienceMs;

// The built programs, run as a user would run them.
QString programPath(const char* name);

// korvel-sim (or korvel-board) on its own pseudo-terminal, stopped (SIGTERM,
// so it writes its images) when the object goes if it is still running then.
// Its standard error goes to the test's, or to `errorFile` when one is named.
class RunningSim {
public:
    explicit RunningSim(const QStringList& args, const char* program = "korvel-sim",
                        const QString& errorFile = {});
    // Its standard error kept for errors().
    struct KeepErrors {};
    RunningSim(const QStringList& args, const char* program, KeepErrors);
    ~RunningSim();
    RunningSim(const RunningSim&) = delete;
    RunningSim& operator=(const RunningSim&) = delete;

    const QString& device() const { return device_; }
    qint64 processId() const { return process_.processId(); }
    // Stops a sim that runs until it is told: its exit status.
    int stop();
    // The exit status of a sim that ends by itself (its device vanished, or
    // the download it was started for is over). A signal now could reach it on
    // its way out and count as a crash, however slowly it goes; it is killed
    // only if it never ends, and that is -1.
    int waitForEnd();
    // With KeepErrors: all it has written on standard error, once `text` has
    // come `times` times in it, or `timeoutMs` has run out (at once by default).
    const std::string& errors(const std::string& text = {}, std::size_t times = 0,
                              int timeoutMs = 0);

private:
    void start(const QStringList& args, const char* program);
    int exitStatus() const;

    QProcess process_;
    QString device_;
    std::string errors_;
};

// The loader's environment: a locale with a decimal point, whatever the machine's.
QProcessEnvironment loaderEnvironment();

struct LoadResult {
    int exitStatus = -1;
    std::string output; // standard error: status texts and messages
    std::string standardOutput;
};

// How a program is started beyond its arguments.
struct Launch {
    std::string input = {};             // its standard input
    QString workingDirectory = {};      // empty: the test's own
    bool standardStreamsClosed = false; // descriptors 0-2 closed, as a careless caller leaves them
    // Runs in the child just before the program: descriptors and limits a shell would set.
    std::function<void()> inChild = {};
    int timeoutMs = patienceMs;
};

// Runs korvel-load to its end with `input` on its standard input.
LoadResult runLoad(const QStringList& args, const std::string& input = "",
                   int timeoutMs = patienceMs);
LoadResult runLoad(const QStringList& args, const Launch& launch);
// The same for any program in the loader's environment (a wrapper that runs
// korvel-load as another user, or with a name no QString can hold).
LoadResult runProgram(const QString& program, const QStringList& args,
                      const std::string& input = "", int timeoutMs = patienceMs);
LoadResult runProgram(const QString& program, const QStringList& args, const Launch& launch);

// Reads standard error of a running program until `text` has appeared in it
// (true) or the program ends or `timeoutMs` passes (false).
bool waitForOutput(QProcess& process, std::string& output, const std::string& text,
                   int timeoutMs = patienceMs);
