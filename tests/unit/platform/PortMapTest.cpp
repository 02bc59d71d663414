/*
 * Checks how PortMap reads a port map. parse takes text and load takes a file path, and deviceFor
 * and resetFor answer per port number. A number 1 to 8 without a usable line falls back to
 * /dev/ttyS followed by the number minus one. Numbers outside 1 to 8 give an empty device. Also
 * checks where the config folder and the settings file go, as XDG_CONFIG_HOME decides.
 */
#include "PortMap.h"

#include "ConfigPaths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

struct MapCase {
    const char* name;
    const char* text;
    int number;
    const char* device;
};

class PortMapParsing : public ::testing::TestWithParam<MapCase> {};

TEST_P(PortMapParsing, GivesTheDeviceForEachEntry) {
    const auto& row = GetParam();
    EXPECT_EQ(PortMap::parse(QString::fromUtf8(row.text)).deviceFor(row.number),
              QString::fromUtf8(row.device));
}

// Keys match in any case, with blanks allowed around key and value. Some lines are skipped: lines
// starting with #, lines without =, lines with an empty value, and numbers outside 1 to 8. A lone
// \r ends a line. A later line for the same number replaces an earlier one. Blanks inside the
// value are kept.
INSTANTIATE_TEST_SUITE_P(
    Table, PortMapParsing,
    ::testing::Values(
        MapCase{"Named", "COM1=/dev/ttyUSB0\n", 1, "/dev/ttyUSB0"},
        MapCase{"KeyInAnyCase", "com2=/dev/ttyACM0\r\n", 2, "/dev/ttyACM0"},
        MapCase{"MixedCaseKey", "Com3=/dev/ttyUSB1", 3, "/dev/ttyUSB1"},
        MapCase{"BlanksAroundKeyAndValue", "  COM4  =  /dev/ttyUSB2  \n", 4, "/dev/ttyUSB2"},
        MapCase{"UnnamedEntryFallsBack", "COM1=/dev/ttyUSB0\n", 2, "/dev/ttyS1"},
        MapCase{"EmptyFileFallsBack", "", 1, "/dev/ttyS0"},
        MapCase{"EighthEntryFallsBack", "", 8, "/dev/ttyS7"},
        MapCase{"CommentIgnored", "#COM1=/dev/ttyUSB0\n", 1, "/dev/ttyS0"},
        MapCase{"BlankLinesIgnored", "\n\n   \nCOM5=/dev/pts/7\n\n", 5, "/dev/pts/7"},
        MapCase{"LaterLineWins", "COM1=/dev/a\nCOM1=/dev/b\n", 1, "/dev/b"},
        MapCase{"EmptyValueIgnored", "COM1=\n", 1, "/dev/ttyS0"},
        MapCase{"LineWithoutEqualsIgnored", "COM1 /dev/ttyUSB0\n", 1, "/dev/ttyS0"},
        MapCase{"NumberOutsideListIgnored", "COM9=/dev/ttyUSB0\nCOM0=/dev/x\n", 1, "/dev/ttyS0"},
        MapCase{"OldMacLineEnds", "COM1=/dev/a\rCOM2=/dev/b\r", 2, "/dev/b"},
        MapCase{"ValueKeepsInnerBlanks", "COM6=/dev/serial/by-id/my port\n", 6,
                "/dev/serial/by-id/my port"},
        MapCase{"NumberZeroHasNoDevice", "", 0, ""},
        MapCase{"NumberNineHasNoDevice", "COM9=/dev/x", 9, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A line's last word may name the reset; maps written before there was one
// read as they always did.
TEST(PortMapParsing, ReadsTheResetAfterTheDevice) {
    // A last word of reset=dtr, rts, both or none, in any case, after a space or tab, is split off
    // the device. Any other value stays part of the device. A value that is only a reset word is
    // taken as the device.
    const std::tuple<const char*, const char*, ResetLines> cases[] = {
        {"COM1=/dev/ttyUSB0\n", "/dev/ttyUSB0", ResetLines::None},
        {"COM1=/dev/ttyUSB0 reset=dtr\n", "/dev/ttyUSB0", ResetLines::Dtr},
        {"COM1 = /dev/ttyUSB0\treset=RTS \r\n", "/dev/ttyUSB0", ResetLines::Rts},
        {"COM1=/dev/serial/by-id/my port reset=both", "/dev/serial/by-id/my port",
         ResetLines::Both},
        {"COM1=/dev/ttyUSB0 reset=none", "/dev/ttyUSB0", ResetLines::None},
        // Not a reset this program knows: part of the device, which then fails
        // to open under the name the user can see.
        {"COM1=/dev/ttyUSB0 reset=dsr", "/dev/ttyUSB0 reset=dsr", ResetLines::None},
        {"COM1=reset=dtr", "reset=dtr", ResetLines::None},
    };
    for (const auto& [text, device, reset] : cases) {
        const PortMap map = PortMap::parse(QString::fromUtf8(text));
        EXPECT_EQ(map.deviceFor(1), device) << text;
        EXPECT_EQ(map.resetFor(1), reset) << text;
        // Port 2 has no line in any row, so its reset stays None.
        EXPECT_EQ(map.resetFor(2), ResetLines::None) << text;
    }
}

// The path cannot exist, so the defaults stand: port 3 is /dev/ttyS2.
TEST(PortMapFile, MissingFileGivesTheDefaults) {
    EXPECT_EQ(PortMap::load("/nonexistent/KORVEL_PORTS.TXT").deviceFor(3), "/dev/ttyS2");
}

TEST(PortMapFile, LoadsTheFileBesideTheSettings) {
    QTemporaryDir home;
    // configFolder and settingsFilePath follow XDG_CONFIG_HOME, so pointing it at a temporary
    // folder keeps the test's files there.
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    EXPECT_EQ(configFolder(), home.path() + "/Korvel_Bootloader");
    EXPECT_EQ(settingsFilePath(), home.path() + "/Korvel_Bootloader/KORVEL_BOOTLOADER.TXT");
    ASSERT_TRUE(QDir().mkpath(configFolder()));
    QFile file(portMapPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# bench rig\nCOM2=/dev/ttyUSB3\n");
    file.close();
    EXPECT_EQ(PortMap::load(portMapPath()).deviceFor(2), "/dev/ttyUSB3");
    qunsetenv("XDG_CONFIG_HOME");
}

TEST(ConfigFolder, FallsBackToDotConfigWithoutOrWithARelativeXdgFolder) {
    for (const char* value : {"", "relative/config"}) {
        qputenv("XDG_CONFIG_HOME", value);
        EXPECT_EQ(configFolder(), QDir::homePath() + "/.config/Korvel_Bootloader") << value;
    }
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
