// The real programs as processes: the window ended by the system's signals,
// and settings saves killed at any moment or run out of space.
#include "Patience.h"
#include "RepeatedSaves.h"
#include "SettingsFormat.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace korvel::testing {
namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray fileText(const SettingsValues& values) {
    return QByteArray::fromStdString(formatSettings(values));
}

// Whether the process has installed a handler for `signal`: until then the
// signal would kill it, which is not what the test is about.
bool catchesSignal(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

#ifdef KORVEL_WINDOW_PATH
struct EndSignal {
    int signal;
    bool settingsBefore; // false: the very first start, no settings folder yet
};

class WindowEndSignal : public ::testing::TestWithParam<EndSignal> {};

// A desktop session that ends sends SIGTERM or SIGHUP: the window ends as
// Exit does, saving the settings, and leaves normally.
TEST_P(WindowEndSignal, EndsTheWindowAsExitDoes) {
    QTemporaryDir config;
    const QString settings = config.filePath("Korvel_Bootloader/KORVEL_BOOTLOADER.TXT");
    const QByteArray before = "2\r\n5\r\n\"/home/user/firmware/gr\xf6\xdf"
                              "e.hex\"\r\n\"\"\r\n\"/home/user/firmware/pack.hct\"\r\n";
    if (GetParam().settingsBefore) {
        ASSERT_TRUE(QDir(config.path()).mkpath("Korvel_Bootloader"));
        writeFile(settings, before);
    }
    QProcess window;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", config.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    window.setProcessEnvironment(environment);
    window.start(QStringLiteral(KORVEL_WINDOW_PATH), {});
    ASSERT_TRUE(window.waitForStarted(patienceMs));
    // Nothing to wait on: the process's signal mask is all there is to see.
    const QDeadlineTimer hung(patienceMs);
    while (!catchesSignal(window.processId(), GetParam().signal)) {
        ASSERT_FALSE(hung.hasExpired()) << "the window never took the signal over";
        ASSERT_EQ(window.state(), QProcess::Running) << window.readAllStandardError().toStdString();
        QThread::msleep(10);
    }

    ::kill(static_cast<pid_t>(window.processId()), GetParam().signal);

    ASSERT_TRUE(window.waitForFinished(patienceMs));
    EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(window.exitCode(), 0) << window.readAllStandardError().toStdString();
    EXPECT_EQ(readFile(settings), GetParam().settingsBefore ? before : fileText(SettingsValues{}));
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowEndSignal,
                         ::testing::Values(EndSignal{SIGTERM, false}, EndSignal{SIGHUP, true},
                                           EndSignal{SIGTERM, true}),
                         [](const auto& info) {
                             return std::string(info.param.signal == SIGTERM ? "Term" : "Hangup") +
                                    (info.param.settingsBefore ? "WithSettings" : "FirstStart");
                         });
#endif

#ifdef KORVEL_SAVER_PATH
class InterruptedSaves : public ::testing::Test {
protected:
    // Starts the saver; it reports each save it has finished.
    void start(long count, const QStringList& more = {}) {
        saver_.setProcessChannelMode(QProcess::SeparateChannels);
        saver_.start(QStringLiteral(KORVEL_SAVER_PATH),
                     QStringList{settings_, QString::number(count)} + more);
        ASSERT_TRUE(saver_.waitForStarted(patienceMs));
    }
    // The next line of the saver's output, empty once it has ended.
    QByteArray nextLine() {
        while (!saver_.canReadLine())
            if (!saver_.waitForReadyRead(patienceMs)) return saver_.readAll().trimmed();
        return saver_.readLine().trimmed();
    }
    // Waits for the saver's end, whether killed or done by itself.
    bool finished() {
        return saver_.state() == QProcess::NotRunning || saver_.waitForFinished(patienceMs);
    }
    QStringList leftovers() const {
        return QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp-");
    }

    QTemporaryDir folder_;
    QString settings_ = folder_.filePath("KORVEL_BOOTLOADER.TXT");
    QProcess saver_;
};

// However a save is cut short, the file is the old one or the new one, and
// the next start clears away what the cut left.
TEST_F(InterruptedSaves, AKillAtAnyMomentLeavesTheOldOrTheNewFile) {
    const QByteArray first = "0\r\n5\r\n\"/home/user/firmware/app.hex\"\r\n\"\"\r\n\"\"\r\n";
    writeFile(settings_, first);
    const QList<QByteArray> whole = {first, fileText(repeatedSave(0)), fileText(repeatedSave(1))};
    // Kill points are random; a failure names its seed, and KORVEL_TEST_SEED replays it.
    const char* given = std::getenv("KORVEL_TEST_SEED");
    const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                                : std::random_device{}();
    SCOPED_TRACE("KORVEL_TEST_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    long saves = 0;
    int kills = 0;
    int leftoversSeen = 0;
    while (saves < 500) {
        start(500 - saves);
        const int killAfter = std::uniform_int_distribution(1, 40)(random);
        for (int seen = 0; seen < killAfter && saves < 500; ++seen) {
            const QByteArray line = nextLine();
            ASSERT_TRUE(line.startsWith("saved")) << "'" << line.toStdString() << "'";
            ++saves;
        }
        // Somewhere inside the next save.
        QThread::usleep(std::uniform_int_distribution(0, 3000)(random));
        saver_.kill();
        ASSERT_TRUE(finished());
        saves += saver_.readAllStandardOutput().count("saved");
        ++kills;
        ASSERT_TRUE(whole.contains(readFile(settings_))) << "after kill " << kills;
        leftoversSeen += leftovers().size();
    }

    start(0); // the next start
    EXPECT_EQ(nextLine(), "") << "no message at the start";
    ASSERT_TRUE(finished());
    EXPECT_EQ(leftovers(), QStringList()) << leftoversSeen << " left by " << kills << " kills";
    EXPECT_TRUE(whole.contains(readFile(settings_)));
}

// A disk that fills up during the save (here: a file size limit, which fails
// the write the same way) keeps the previous file and tells the user.
TEST_F(InterruptedSaves, AFullDiskKeepsThePreviousFileAndShowsTheError) {
    const QByteArray before = "0\r\n5\r\n\"/home/user/firmware/app.hex\"\r\n\"\"\r\n\"\"\r\n";
    writeFile(settings_, before);
    ASSERT_GT(fileText(repeatedSave(0)).size(), 4096);

    start(1, {"4096"});
    EXPECT_EQ(nextLine(), "message: An error occured while saving file " + settings_.toLocal8Bit());
    EXPECT_EQ(nextLine(), "saved 0");
    ASSERT_TRUE(finished());
    EXPECT_EQ(saver_.exitCode(), 0);
    EXPECT_EQ(readFile(settings_), before);
    EXPECT_EQ(leftovers(), QStringList());
}
#endif

} // namespace
} // namespace korvel::testing
