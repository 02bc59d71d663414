// Saving the port map: the entries change, everything the user wrote stays.
#include "PortMapFile.h"

#include "PortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

struct RewriteCase {
    const char* name;
    const char* before;
    PortNames names;
    const char* after;

    friend void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }
};

class PortMapRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(PortMapRewrite, ChangesOnlyTheEntryLines) {
    const auto& row = GetParam();
    const QString after = withPortNames(QString::fromUtf8(row.before), row.names);
    EXPECT_EQ(after.toStdString(), row.after);
    // What is written reads back as the devices asked for.
    const PortMap map = PortMap::parse(after);
    for (const auto& [number, device] : row.names) {
        if (device.trimmed().isEmpty()) continue;
        EXPECT_EQ(map.deviceFor(number), device.trimmed());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PortMapRewrite,
    ::testing::Values(
        RewriteCase{"NewFileGetsAHeader",
                    "",
                    {{1, "/dev/ttyUSB0"}},
                    "# The device each entry of the port list opens; File > Ports edits it.\n"
                    "# An entry not named here takes the next serial port found.\n"
                    "COM1=/dev/ttyUSB0\n"},
        RewriteCase{
            "CommentsBlankAndUnknownLinesStay",
            "# bench rig\n\nBAUD=9600\ncom1=/dev/a\n  # indented note\nCOM9=/dev/x\n",
            {{1, "/dev/ttyUSB4"}},
            "# bench rig\n\nBAUD=9600\nCOM1=/dev/ttyUSB4\n  # indented note\nCOM9=/dev/x\n"},
        RewriteCase{"EntryLeftToTheDefaultLosesItsLine",
                    "# keep\nCOM1=/dev/a\nCOM2=/dev/b\n",
                    {{1, "/dev/a"}, {2, ""}},
                    "# keep\nCOM1=/dev/a\n"},
        RewriteCase{"LaterLinesOfAnEntryGo",
                    "COM1=/dev/a\nCOM1=/dev/b\n",
                    {{1, "/dev/c"}},
                    "COM1=/dev/c\n"},
        RewriteCase{"NewEntriesAtTheEndInOrder",
                    "# mine\nCOM2=/dev/b\n",
                    {{5, "/dev/e"}, {2, "/dev/b"}, {3, " /dev/pts/3 "}},
                    "# mine\nCOM2=/dev/b\nCOM3=/dev/pts/3\nCOM5=/dev/e\n"},
        RewriteCase{"AnyLineEndsReadLastLineWithoutOne",
                    "# a\r\nCOM1=/dev/a\rCOM2=/dev/b",
                    {{1, "/dev/a"}, {2, "/dev/c"}},
                    "# a\nCOM1=/dev/a\nCOM2=/dev/c\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortMapSave, CreatesTheFolderAndKeepsTheUsersLines) {
    QTemporaryDir home;
    const QString file = home.filePath("Korvel_Bootloader/KORVEL_PORTS.TXT");
    ASSERT_TRUE(savePortNames(file, {{2, "/dev/ttyACM0"}}));
    EXPECT_EQ(PortMap::load(file).deviceFor(2), "/dev/ttyACM0");

    QFile edit(file);
    ASSERT_TRUE(edit.open(QIODevice::Append));
    edit.write("# spare adapter: /dev/ttyUSB9\n");
    edit.close();
    ASSERT_TRUE(savePortNames(file, {{2, ""}, {4, "/dev/ttyUSB9"}}));
    ASSERT_TRUE(edit.open(QIODevice::ReadOnly));
    const QByteArray saved = edit.readAll();
    EXPECT_TRUE(saved.contains("# spare adapter: /dev/ttyUSB9\nCOM4=/dev/ttyUSB9\n"))
        << saved.data();
    EXPECT_FALSE(saved.contains("COM2"));
}

TEST(PortMapSave, AFolderInTheWayFailsAndChangesNothing) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("KORVEL_PORTS.TXT"));
    EXPECT_FALSE(savePortNames(home.filePath("KORVEL_PORTS.TXT"), {{1, "/dev/ttyUSB0"}}));
    EXPECT_TRUE(QFileInfo(home.filePath("KORVEL_PORTS.TXT")).isDir());
}

} // namespace
