/*
 * Runs the built programs as child processes for the end-to-end tests. RunningSim starts a sim and
 * takes the first line it prints on standard output as its device path. It is then either stopped
 * with terminate() or waited on, and killed only after patienceMs, which gives an exit status of
 * -1. runLoad and runProgram run a program to its end with the given standard input in a C locale,
 * and collect its exit status, standard error and standard output. errors() and waitForOutput add
 * up standard error until a wanted text has come or a deadline passes.
 */
#include "Programs.h"

#include "TestFiles.h"

#include <QDeadlineTimer>
#include <stdexcept>
#include <unistd.h>

QString programPath(const char* name) {
    return QStringLiteral(KORVEL_BIN_DIR "/") + QString::fromUtf8(name);
}

// Channel modes are set before start() so that QProcess applies them to the child; with no
// errorFile the sim's standard error goes straight to the test's own.
RunningSim::RunningSim(const QStringList& args, const char* program, const QString& errorFile) {
    if (errorFile.isEmpty())
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        process_.setStandardErrorFile(errorFile);
    start(args, program);
}

// Standard error stays in its own pipe for errors(); the read channel changes only after start(),
// so the device line is still read from standard output.
RunningSim::RunningSim(const QStringList& args, const char* program, KeepErrors) {
    start(args, program);
    // Nothing more comes on standard output: the waits are for standard error.
    process_.setReadChannel(QProcess::StandardError);
}

void RunningSim::start(const QStringList& args, const char* program) {
    process_.start(programPath(program), args);
    if (!process_.waitForStarted(patienceMs))
        throw std::runtime_error(std::string(program) + " did not start");
    // Each wait allows a new patienceMs for more output; it throws only when one whole wait brings
    // nothing and no full line has come yet.
    while (!process_.canReadLine())
        if (!process_.waitForReadyRead(patienceMs))
            throw std::runtime_error(std::string(program) + " printed no device");
    device_ = QString::fromUtf8(process_.readLine()).trimmed();
}

// The do-loop reads at least once, so the defaults (empty text, times 0, timeout 0) return what
// has already come without waiting, because occurrences() of an empty text is 0 and 0 < 0 is
// false.
const std::string& RunningSim::errors(const std::string& text, std::size_t times, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    do {
        // A zero timeout takes in data that is already pending without blocking.
        while (process_.waitForReadyRead(0)) {
        } // what has come already
        errors_ += process_.readAllStandardError().toStdString();
    } while (occurrences(errors_, text) < times &&
             process_.waitForReadyRead(static_cast<int>(deadline.remainingTime())));
    return errors_;
}

RunningSim::~RunningSim() {
    if (process_.state() != QProcess::NotRunning) stop();
}

// On Unix terminate() sends SIGTERM, and waitForEnd() then gives the process patienceMs to exit.
int RunningSim::stop() {
    if (process_.state() != QProcess::NotRunning) process_.terminate();
    return waitForEnd();
}

int RunningSim::waitForEnd() {
    // Past patience the process is killed and -1 is returned, whatever status the kill leaves.
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(patienceMs)) {
        process_.kill();
        process_.waitForFinished();
        return -1;
    }
    return exitStatus();
}

// A crash, for example death by a signal, also gives -1, the same value as a kill.
int RunningSim::exitStatus() const {
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QProcessEnvironment loaderEnvironment() {
    auto environment = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides every locale category, so the child formats numbers with the C locale's
    // decimal point.
    environment.insert("LC_ALL", "C");
    return environment;
}

LoadResult runLoad(const QStringList& args, const std::string& input, int timeoutMs) {
    return runLoad(args, Launch{.input = input, .timeoutMs = timeoutMs});
}

LoadResult runLoad(const QStringList& args, const Launch& launch) {
    return runProgram(programPath("korvel-load"), args, launch);
}

LoadResult runProgram(const QString& program, const QStringList& args, const std::string& input,
                      int timeoutMs) {
    return runProgram(program, args, Launch{.input = input, .timeoutMs = timeoutMs});
}

// The child process modifier runs in the forked child before exec; when the standard streams are
// closed, launch.inChild is not used.
LoadResult runProgram(const QString& program, const QStringList& args, const Launch& launch) {
    QProcess load;
    load.setProcessEnvironment(loaderEnvironment());
    load.setWorkingDirectory(launch.workingDirectory);
    // In the child, after QProcess has set up its pipes and before the program runs.
    if (launch.standardStreamsClosed)
        load.setChildProcessModifier([] {
            ::close(STDIN_FILENO);
            ::close(STDOUT_FILENO);
            ::close(STDERR_FILENO);
        });
    else if (launch.inChild)
        load.setChildProcessModifier(launch.inChild);
    load.start(program, args);
    if (!load.waitForStarted(patienceMs))
        throw std::runtime_error(program.toStdString() + " did not start");
    // All the input is queued and the write channel is then closed, so the program sees end of
    // file after the last byte; the queued bytes are sent while waitForFinished waits.
    load.write(launch.input.data(), static_cast<qint64>(launch.input.size()));
    load.closeWriteChannel();
    // On timeout the result is -1, the standard error read so far appended to the message, and
    // empty standard output.
    if (!load.waitForFinished(launch.timeoutMs)) {
        load.kill();
        load.waitForFinished();
        return {-1,
                program.toStdString() +
                    " did not finish: " + load.readAllStandardError().toStdString(),
                {}};
    }
    return {load.exitStatus() == QProcess::NormalExit ? load.exitCode() : -1,
            load.readAllStandardError().toStdString(), load.readAllStandardOutput().toStdString()};
}

bool waitForOutput(QProcess& process, std::string& output, const std::string& text, int timeoutMs) {
    // Switching the read channel makes waitForReadyRead wait on standard error; text is appended
    // to the caller's output, so a text split across reads is still found.
    process.setReadChannel(QProcess::StandardError);
    QDeadlineTimer deadline(timeoutMs);
    while (output.find(text) == std::string::npos) {
        if (!process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return output.find(text) != std::string::npos;
        output += process.readAllStandardError().toStdString();
    }
    return true;
}
