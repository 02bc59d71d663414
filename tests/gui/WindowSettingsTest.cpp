#include "FileNameField.h"
#include "WindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

namespace korvel::testing {
namespace {

using WindowSettings = WindowFixture;

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A path as the messages show it: with the system's own separator.
std::string shown(const QString& path) {
    return QDir::toNativeSeparators(path).toStdString();
}

Message settingsProblem(const std::string& text) {
    return Message{text, "Korvel_Bootloader", Buttons::Ok, Icon::Exclamation};
}

TEST_F(WindowSettings, ChoicesSurviveASaveAndALoad) {
    const auto& c = controls();
    c.combo1->setCurrentIndex(2);
    c.combo2->setCurrentIndex(-1);
    c.text1->setText("/fw/app, v2.hex");
    c.text11->setText("/fw/data.eep");
    c.text100->setText("/fw/pack.hct");
    window->saveSettings(path("saved.txt"));

    auto reloaded = makeWindow();
    reloaded->loadSettings(path("saved.txt"));
    const auto& r = reloaded->controls();
    EXPECT_EQ(r.combo1->currentText(), "Com 3");
    EXPECT_EQ(r.combo2->currentIndex(), -1) << "no speed chosen is kept";
    EXPECT_EQ(r.text1->text(), "/fw/app, v2.hex");
    EXPECT_EQ(r.text11->text(), "/fw/data.eep");
    EXPECT_EQ(r.text100->text(), "/fw/pack.hct");
    EXPECT_TRUE(messages.empty());
}

// The HEX check's switch is a checkable menu entry: on at first, remembered
// when turned off, on again for a file written before it existed, and on after
// Default All Settings.
TEST_F(WindowSettings, TheHexCheckMenuEntryIsRememberedAndOnByDefault) {
    const auto& c = controls();
    EXPECT_TRUE(c.hexCheckMenu->isCheckable());
    EXPECT_TRUE(c.hexCheckMenu->isChecked());
    c.hexCheckMenu->trigger();
    window->saveSettings(path("off.txt"));
    QFile saved(path("off.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "0\r\n5\r\n\"\"\r\n\"\"\r\n\"\"\r\nhex-check=off\r\n");

    auto reloaded = makeWindow();
    reloaded->loadSettings(path("off.txt"));
    EXPECT_FALSE(reloaded->controls().hexCheckMenu->isChecked());
    writeFile(path("older.txt"), "0\r\n5\r\n\"/a.hex\"\r\n\"\"\r\n\"\"\r\n");
    reloaded->loadSettings(path("older.txt"));
    EXPECT_TRUE(reloaded->controls().hexCheckMenu->isChecked());

    reloaded->controls().hexCheckMenu->trigger();
    reloaded->resetDefaults();
    EXPECT_TRUE(reloaded->controls().hexCheckMenu->isChecked());
    EXPECT_TRUE(messages.empty());
}

struct LoadProblem {
    const char* name;
    const char* content; // nullptr: no file
    const char* message; // nullptr: the not-found message
    friend void PrintTo(const LoadProblem& p, std::ostream* os) { *os << p.name; }
};

class WindowSettingsProblems : public WindowFixture,
                               public ::testing::WithParamInterface<LoadProblem> {};

TEST_P(WindowSettingsProblems, TellTheUserAndFallBackToTheDefaults) {
    const auto& c = controls();
    const QString file = path("KORVEL_BOOTLOADER.TXT");
    if (GetParam().content) writeFile(file, GetParam().content);
    c.combo1->setCurrentIndex(4);
    c.combo2->setCurrentIndex(0);
    c.text1->setText("/old/app.hex");
    c.text11->setText("/old/data.eep");
    c.text100->setText("/old/pack.hct");
    c.flashCheck->setChecked(true);

    window->loadSettings(file);

    const std::string expected =
        GetParam().message ? GetParam().message
                           : "File " + shown(file) +
                                 " not found. The default settings will be loaded instead.";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], settingsProblem(expected));
    EXPECT_EQ(c.combo1->currentIndex(), 0);
    EXPECT_EQ(c.combo2->currentText(), "19200");
    EXPECT_EQ(c.text1->text(), "");
    EXPECT_EQ(c.text11->text(), "");
    EXPECT_TRUE(c.controlCheck->isChecked());
    EXPECT_FALSE(c.flashCheck->isChecked());
    EXPECT_EQ(c.text100->text(), "/old/pack.hct") << "defaults leave the package field alone";
}

INSTANTIATE_TEST_SUITE_P(Files, WindowSettingsProblems,
                         ::testing::Values(LoadProblem{"MissingFile", nullptr, nullptr},
                                           LoadProblem{"PortPastTheList",
                                                       "8\r\n5\r\n\"/a.hex\"\r\n\"\"\r\n\"\"\r\n",
                                                       "The default settings will be loaded."},
                                           LoadProblem{"ThreeLines", "2\r\n5\r\n\"/a.hex\"\r\n",
                                                       "The default settings will be loaded."}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowSettings, SaveIntoAFolderThatCannotBeWrittenNamesTheFullPath) {
    writeFile(path("plain-file"), "");
    const QString file = path("plain-file/KORVEL_BOOTLOADER.TXT");
    window->saveSettings(file);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              settingsProblem("An error occured while saving file " + shown(file)));
}

TEST_F(WindowSettings, ClosingTheWindowSavesIntoAFolderItCreates) {
    const QString file = path("config/Korvel_Bootloader/KORVEL_BOOTLOADER.TXT");
    window = makeWindow(file);
    controls().text11->setText("/fw/data.eep");
    window->show();

    EXPECT_TRUE(window->close());

    auto reloaded = makeWindow(file);
    reloaded->loadSettings(file);
    EXPECT_EQ(reloaded->controls().text11->text(), "/fw/data.eep");
    EXPECT_TRUE(messages.empty());
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
}

// Names are bytes: an older 8-bit name (not valid UTF-8) comes back as it was
// when nobody touched it; a UTF-8 name shows as text; an edited name is saved
// as shown.
TEST_F(WindowSettings, UntouchedNamesSurviveAStartAndExitByteForByte) {
    const QString file = path("KORVEL_BOOTLOADER.TXT");
    const QByteArray saved = "3\r\n5\r\n\"/home/j\xc3\xb6rg/app.hex\"\r\n\"/fw/gr\xf6\xdf"
                             "e.eep\"\r\n\"/fw/\xe9t\xe9.hct\"\r\n";
    writeFile(file, saved);
    window->loadStartUpSettings();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), patienceMs));
    EXPECT_EQ(controls().text1->text(), QString::fromUtf8("/home/j\xc3\xb6rg/app.hex"));

    QTest::keyClick(window.get(), Qt::Key_X, Qt::AltModifier);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, patienceMs));
    EXPECT_EQ(readFile(file), saved);
    EXPECT_TRUE(messages.empty());

    window = makeWindow();
    window->loadStartUpSettings();
    controls().text11->setText(controls().text11->text().replace("/fw/", "/data/"));
    window->saveSettings(file);
    EXPECT_EQ(readFile(file).split('\n')[3], "\"/data/gr\xef\xbf\xbd\xef\xbf\xbd"
                                             "e.eep\"\r")
        << "an edited name is saved as it is shown";
}

// Before the first save there is no settings folder: nothing to warn about.
// A file gone from an existing folder still gets its message.
TEST_F(WindowSettings, FirstStartIsSilentButAVanishedFileIsNot) {
    const QString firstStart = path("config/Korvel_Bootloader/KORVEL_BOOTLOADER.TXT");
    window = makeWindow(firstStart);
    controls().text1->setText("/before/app.hex");
    window->loadStartUpSettings();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(controls().text1->text(), "") << "the defaults";

    ASSERT_TRUE(QDir().mkpath(path("config/Korvel_Bootloader")));
    window = makeWindow(firstStart);
    window->loadStartUpSettings();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], settingsProblem("File " + shown(firstStart) +
                                           " not found. The default settings will be loaded "
                                           "instead."));
}

// The Windows build keeps its settings in the program's folder, wherever the
// user put it.
TEST_F(WindowSettings, AFolderWithANonAsciiNameWorks) {
    const QString file =
        path(QString::fromUtf8("Pr\xc3\xb6gramme \xe6\x9d\xb1/KORVEL_BOOTLOADER.TXT"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    window = makeWindow(file);
    controls().text1->setText("/fw/app.hex");
    window->saveSettings(file);
    window = makeWindow(file);
    window->loadStartUpSettings();
    EXPECT_EQ(controls().text1->text(), "/fw/app.hex");
    EXPECT_TRUE(messages.empty());
}

// The end a signal asks for, while a modal window is open: it is closed, and
// the window ends as with Exit.
TEST_F(WindowSettings, EndFromOutsideClosesTheOpenDialogAndSaves) {
    const QString file = path("KORVEL_BOOTLOADER.TXT");
    window->loadStartUpSettings();
    window->show();
    controls().text1->setText("/home/user/firmware/app.hex");
    {
        ModalWatcher watcher([this](QWidget*) { window->endAsExit(); });
        controls().command5->click(); // the About window, until the end closes it
    }
    EXPECT_TRUE(window->hasEnded());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(readFile(file).contains("\"/home/user/firmware/app.hex\""));
}

} // namespace
} // namespace korvel::testing
