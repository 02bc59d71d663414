/*
 * Tests the control package reader, which runs at the start of a download when the package box is
 * ticked. The package is a three-line file: a version, a flash file name and an EEPROM file name.
 * Each name it gives replaces the window's matching file field, prefixed with the package's
 * folder, and the download then moves on to the port stage, which these rigs make fail. A bad
 * package ends the download with a single message, and no port is opened. Every case also checks
 * that the package file is closed again on each path.
 */
#include "ControlPackage.h"

#include "Rig.h"
#include "Texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace korvel::test {
namespace {

using ::testing::ElementsAre;

// packageFolderPrefix trims surrounding spaces first, then keeps everything up to and including
// the last '\\' or '/', whichever comes later. A name with neither separator, or one that is only
// spaces, gives an empty prefix.
TEST(ControlPackage, FolderPrefixEndsAtTheLastSeparatorOfEitherKind) {
    EXPECT_EQ(packageFolderPrefix("C:\\pkg\\set.hct"), "C:\\pkg\\");
    EXPECT_EQ(packageFolderPrefix("/home/u/pkg/set.hct"), "/home/u/pkg/");
    EXPECT_EQ(packageFolderPrefix("C:\\a/b\\c/set.hct"), "C:\\a/b\\c/");
    EXPECT_EQ(packageFolderPrefix("set.hct"), "");
    EXPECT_EQ(packageFolderPrefix("  /pkg/set.hct  "), "/pkg/");
    EXPECT_EQ(packageFolderPrefix("   "), "");
}

// The rig writes `contents` to set.hct in a fresh temporary folder and points the package field at
// it. The preset old.hex and old.eep show which fields the reader rewrites, and failOpen stops
// each run at the port.
struct PackageRig : Rig {
    TempFolder dir;
    explicit PackageRig(const std::string& contents) {
        view.ticked[ContentBox::ControlPackage] = true;
        view.fields[FileField::ControlPackage] = dir.write("set.hct", contents);
        view.fields[FileField::Application] = "old.hex";
        view.fields[FileField::Eeprom] = "old.eep";
        link.failOpen = true; // the reader is under test, not the port
    }
    // The package's folder as the engine keeps it: with the system's separator at the end.
    std::string folder() const { return (dir.path() / "").string(); }
};

// fileKind follows the names given: Eeprom whenever an EEPROM name is present, even alongside a
// flash name; Flash for a flash name alone; None when both lines are empty.
TEST(ControlPackage, NamedFilesDecideWhatIsSent) {
    struct Case {
        const char* contents;
        FileKind fileKind;
        bool applicationRewritten, eepromRewritten;
    } cases[] = {
        {"1.3\r\napp.hex\r\nee.eep\r\n", FileKind::Eeprom, true, true},
        {"1.3\r\napp.hex\r\n\r\n", FileKind::Flash, true, false},
        {"1.3\r\n\r\nee.eep\r\n", FileKind::Eeprom, false, true},
        {"1.3\r\n\r\n\r\n", FileKind::None, false, false},
        {"1.3\napp.hex\nee.eep", FileKind::Eeprom, true, true}, // LF lines, no final terminator
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        PackageRig rig(c.contents);
        // Comparing the open-file count before and after the run catches a package file left open
        // on any path through the reader.
        const int filesBefore = openFileCount();
        rig.run(StartMode::Wait);
        EXPECT_EQ(openFileCount(), filesBefore);
        EXPECT_EQ(rig.state.fileKind, c.fileKind);
        EXPECT_FLOAT_EQ(rig.state.packageVersion, 1.3f);
        EXPECT_EQ(rig.view.fields[FileField::Application],
                  c.applicationRewritten ? rig.folder() + "app.hex" : "old.hex");
        EXPECT_EQ(rig.view.fields[FileField::Eeprom],
                  c.eepromRewritten ? rig.folder() + "ee.eep" : "old.eep");
        // Past the reader, the port stage runs with its own route.
        EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::accessPortError});
    }
}

// Each case ends before any port is opened. A short file names the first missing line, a version
// that does not parse is quoted, and an empty version line is refused with a different message, no
// icon and no text below.
TEST(ControlPackage, BadFilesEndTheDownloadWithTheirMessage) {
    const std::string threeLines = "; a control package holds three lines: the package version, "
                                   "the flash file's name and the EEPROM file's name (either "
                                   "name may be empty).";
    struct Case {
        const char* contents;
        Outcome outcome;
        const char* message;
        Icon icon;
        std::string why; // below the message, after the package's name
    } cases[] = {
        {"", Outcome::Failed, texts::transferError, Icon::Exclamation,
         " ends before line 1 (the package version)" + threeLines},
        {"1.3\r\napp.hex\r\n", Outcome::Failed, texts::transferError, Icon::Exclamation,
         " ends before line 3 (the EEPROM file's name)" + threeLines},
        {"1.3\r\n", Outcome::Failed, texts::transferError, Icon::Exclamation,
         " ends before line 2 (the flash file's name)" + threeLines},
        {"one\r\napp.hex\r\n\r\n", Outcome::Failed, texts::transferError, Icon::Exclamation,
         ", line 1: the package version \"one\" is not a number."},
        {"1,3\r\napp.hex\r\n\r\n", Outcome::Failed, texts::transferError, Icon::Exclamation,
         ", line 1: the package version \"1,3\" is not a number."},
        {"\r\napp.hex\r\nee.eep\r\n", Outcome::Refused, texts::invalidControlFile, Icon::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contents);
        PackageRig rig(c.contents);
        const int filesBefore = openFileCount();
        EXPECT_EQ(rig.run(StartMode::Wait), c.outcome);
        EXPECT_EQ(openFileCount(), filesBefore);
        ASSERT_EQ(rig.view.messages.size(), 1u);
        EXPECT_EQ(rig.view.messages[0].text, c.message);
        EXPECT_EQ(rig.view.messages[0].icon, c.icon);
        // The text below the message begins with the package path exactly as the field holds it,
        // so `why` carries only what follows that path.
        EXPECT_EQ(rig.view.messages[0].informativeText,
                  c.why.empty() ? "" : rig.view.fields[FileField::ControlPackage] + c.why);
        EXPECT_EQ(rig.link.opens, 0);
    }
}

// The order matters here: the message is shown first, and the browse button gets the focus only
// afterwards.
TEST(ControlPackage, EmptyFirstLineGivesTheFocusToBrowse) {
    PackageRig rig("\r\napp.hex\r\nee.eep\r\n");
    rig.run(StartMode::Wait);
    EXPECT_THAT(rig.view.log, ElementsAre("message: Invalid Control File !", "focus browse"));
}

// A package that cannot be opened at all ends as Failed with the port access message, not the
// transfer error used for bad contents.
TEST(ControlPackage, MissingFileIsReportedAsAPortAccessError) {
    Rig rig;
    rig.view.ticked[ContentBox::ControlPackage] = true;
    rig.view.fields[FileField::ControlPackage] = "/nonexistent/set.hct";
    EXPECT_EQ(rig.run(StartMode::Wait), Outcome::Failed);
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::accessPortError});
}

// With ',' as the decimal separator, "1,3" reads as 1.3, while the same line was refused under the
// default separator in the bad-file table.
TEST(ControlPackage, VersionFollowsTheLocale) {
    PackageRig rig("1,3\r\napp.hex\r\n\r\n");
    rig.settings.decimalSeparator = ',';
    rig.run(StartMode::Wait);
    EXPECT_FLOAT_EQ(rig.state.packageVersion, 1.3f);
    EXPECT_EQ(rig.messageTexts(), std::vector<std::string>{texts::accessPortError});
}

// For a bare relative name the folder prefix is empty, so "app.hex" is kept as written. The
// working directory is set back right after the run, so the later tests start where they began.
TEST(ControlPackage, BareFieldNameGivesFilesWithoutFolder) {
    TempFolder dir;
    const auto cwd = std::filesystem::current_path();
    dir.write("set.hct", "2\r\napp.hex\r\n\r\n");
    std::filesystem::current_path(dir.path());
    Rig rig;
    rig.view.ticked[ContentBox::ControlPackage] = true;
    rig.view.fields[FileField::ControlPackage] = "set.hct";
    rig.link.failOpen = true;
    rig.run(StartMode::Wait);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(rig.view.fields[FileField::Application], "app.hex");
}

} // namespace
} // namespace korvel::test
