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

TEST(PortMapFile, MissingFileGivesTheDefaults) {
    EXPECT_EQ(PortMap::load("/nonexistent/KORVEL_PORTS.TXT").deviceFor(3), "/dev/ttyS2");
}

TEST(PortMapFile, LoadsTheFileBesideTheSettings) {
    QTemporaryDir home;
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
