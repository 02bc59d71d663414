#pragma once

#include <QProcess>
#include <QStringList>
#include <string>

// The built programs, run as a user would run them.
QString programPath(const char* name);

// korvel-sim on its own pseudo-terminal, stopped (SIGTERM, so it writes its
// images) when the object goes.
class RunningSim {
public:
    explicit RunningSim(const QStringList& args);
    ~RunningSim();
    RunningSim(const RunningSim&) = delete;
    RunningSim& operator=(const RunningSim&) = delete;

    const QString& device() const { return device_; }
    qint64 processId() const { return process_.processId(); }
    int stop(); // the sim's exit status

private:
    QProcess process_;
    QString device_;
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
    int timeoutMs = 60000;
};

// Runs korvel-load to its end with `input` on its standard input.
LoadResult runLoad(const QStringList& args, const std::string& input = "", int timeoutMs = 60000);
LoadResult runLoad(const QStringList& args, const Launch& launch);
// The same for any program in the loader's environment (a wrapper that runs
// korvel-load as another user, or with a name no QString can hold).
LoadResult runProgram(const QString& program, const QStringList& args,
                      const std::string& input = "", int timeoutMs = 60000);
LoadResult runProgram(const QString& program, const QStringList& args, const Launch& launch);

// Reads standard error of a running program until `text` has appeared in it
// (true) or the program ends or `timeoutMs` passes (false).
bool waitForOutput(QProcess& process, std::string& output, const std::string& text,
                   int timeoutMs = 10000);
