// Saving the port map: the entries change, everything the user wrote stays.
#include "PortMapFile.h"

#include "Patience.h"
#include "PortMap.h"
#include "PortMapRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace korvel;

namespace {

// One rewrite: the file text before, the entries to save keyed by port number, and the exact text
// withPortNames must give back; name labels the row in test output.
struct RewriteCase {
    const char* name;
    const char* before;
    PortNames names;
    const char* after;

    // Prints only the name, so gtest shows a failing row by its case instead of dumping its bytes.
    friend void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }
};

class PortMapRewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(PortMapRewrite, ChangesOnlyTheEntryLines) {
    const auto& row = GetParam();
    // The result is compared whole, so any change to a comment, blank line or line end fails the
    // row.
    const QByteArray after = withPortNames(row.before, row.names);
    EXPECT_EQ(after.toStdString(), row.after);
    // What is written reads back as the devices asked for.
    const PortMap map = PortMap::parse(QString::fromUtf8(after));
    // An entry whose device is blank after trimming is left to the default and gets no line, so
    // only named entries are read back; the device is compared trimmed, as in the row with "
    // /dev/pts/3 ".
    for (const auto& [number, entry] : row.names) {
        if (entry.device.trimmed().isEmpty()) continue;
        EXPECT_EQ(map.deviceFor(number), entry.device.trimmed());
        EXPECT_EQ(map.resetFor(number), entry.reset);
    }
}

// The rows cover several cases. A header is added only to an empty file, and lines that are not
// entries stay in place. An emptied entry loses its line, and a changed entry keeps only its first
// line. New entries go at the end in port-number order, taking the file's line end; a lone \r
// counts as a line end. Unchanged entries stay as written, spacing and case included. A reset
// suffix is written only when set.
INSTANTIATE_TEST_SUITE_P(
    Table, PortMapRewrite,
    ::testing::Values(
        RewriteCase{"NewFileGetsAHeader",
                    "",
                    {{1, {"/dev/ttyUSB0"}}},
                    "# The device each entry of the port list opens; File > Ports edits it.\n"
                    "# An entry not named here takes the next serial port found.\n"
                    "COM1=/dev/ttyUSB0\n"},
        RewriteCase{
            "CommentsBlankAndUnknownLinesStay",
            "# bench rig\n\nBAUD=9600\ncom1=/dev/a\n  # indented note\nCOM9=/dev/x\n",
            {{1, {"/dev/ttyUSB4"}}},
            "# bench rig\n\nBAUD=9600\nCOM1=/dev/ttyUSB4\n  # indented note\nCOM9=/dev/x\n"},
        RewriteCase{"EntryLeftToTheDefaultLosesItsLine",
                    "# keep\nCOM1=/dev/a\nCOM2=/dev/b\n",
                    {{1, {"/dev/a"}}, {2, {""}}},
                    "# keep\nCOM1=/dev/a\n"},
        RewriteCase{"LaterLinesOfAnEntryGo",
                    "COM1=/dev/a\nCOM1=/dev/b\n",
                    {{1, {"/dev/c"}}},
                    "COM1=/dev/c\n"},
        RewriteCase{"NewEntriesAtTheEndInOrder",
                    "# mine\nCOM2=/dev/b\n",
                    {{5, {"/dev/e"}}, {2, {"/dev/b"}}, {3, {" /dev/pts/3 "}}},
                    "# mine\nCOM2=/dev/b\nCOM3=/dev/pts/3\nCOM5=/dev/e\n"},
        RewriteCase{"AnyLineEndsStayLastLineWithoutOne",
                    "# a\r\nCOM1=/dev/a\rCOM2=/dev/b",
                    {{1, {"/dev/a"}}, {2, {"/dev/c"}}},
                    "# a\r\nCOM1=/dev/a\rCOM2=/dev/c"},
        RewriteCase{"UnchangedEntriesStayAsWritten",
                    "  com1 = /dev/a  \nCOM2=/dev/x\nCOM2=/dev/b\nCOM3=\n",
                    {{1, {"/dev/a"}}, {2, {"/dev/b"}}},
                    "  com1 = /dev/a  \nCOM2=/dev/x\nCOM2=/dev/b\nCOM3=\n"},
        RewriteCase{"AResetIsWrittenOnlyWhenSet",
                    "COM1=/dev/a reset=rts\nCOM2=/dev/b\nCOM3=/dev/c RESET=DTR\n",
                    {{1, {"/dev/a"}},
                     {2, {"/dev/b", ResetLines::Both}},
                     {3, {"/dev/c", ResetLines::Dtr}},
                     {4, {"/dev/d", ResetLines::Dtr}}},
                    "COM1=/dev/a\nCOM2=/dev/b reset=both\nCOM3=/dev/c RESET=DTR\n"
                    "COM4=/dev/d reset=dtr\n"},
        RewriteCase{"NewLinesTakeTheFilesLineEnd",
                    "# crlf\r\nCOM1=/dev/a\r\nCOM2=/dev/b",
                    {{1, {"/dev/c"}}, {2, {"/dev/b"}}, {4, {"/dev/d"}}},
                    "# crlf\r\nCOM1=/dev/c\r\nCOM2=/dev/b\r\nCOM4=/dev/d\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// savePortNames creates the missing folder and returns nullopt on success. A second save drops
// entry 2 and keeps the note the user appended, with the new entry 4 after it.
TEST(PortMapSave, CreatesTheFolderAndKeepsTheUsersLines) {
    QTemporaryDir home;
    const QString file = home.filePath("Korvel_Bootloader/KORVEL_PORTS.TXT");
    ASSERT_EQ(savePortNames(file, {{2, {"/dev/ttyACM0"}}}), std::nullopt);
    EXPECT_EQ(PortMap::load(file).deviceFor(2), "/dev/ttyACM0");

    QFile edit(file);
    ASSERT_TRUE(edit.open(QIODevice::Append));
    edit.write("# spare adapter: /dev/ttyUSB9\n");
    edit.close();
    ASSERT_EQ(savePortNames(file, {{2, {""}}, {4, {"/dev/ttyUSB9"}}}), std::nullopt);
    ASSERT_TRUE(edit.open(QIODevice::ReadOnly));
    const QByteArray saved = edit.readAll();
    EXPECT_TRUE(saved.contains("# spare adapter: /dev/ttyUSB9\nCOM4=/dev/ttyUSB9\n"))
        << saved.data();
    EXPECT_FALSE(saved.contains("COM2"));
}

// A directory where the file should be makes savePortNames return its reason instead of nullopt,
// and the directory is still there afterwards.
TEST(PortMapSave, AFolderInTheWayFailsAndChangesNothing) {
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath("KORVEL_PORTS.TXT"));
    EXPECT_EQ(savePortNames(home.filePath("KORVEL_PORTS.TXT"), {{1, {"/dev/ttyUSB0"}}}),
              "it is not a regular file");
    EXPECT_TRUE(QFileInfo(home.filePath("KORVEL_PORTS.TXT")).isDir());
}

#ifndef _WIN32
// What the user keeps in the file besides the entries (notes in their own
// 8-bit encoding, pasted junk, DOS line ends) and the file's permissions
// survive a save untouched; only the changed entry's line is new.
TEST(PortMapSave, KeepsEveryByteItDoesNotChangeAndTheFilesMode) {
    QTemporaryDir home;
    const QString file = home.filePath("KORVEL_PORTS.TXT");
    // Nine bytes including a NUL, so the length is given; built from the pointer alone the array
    // would stop at the NUL.
    const QByteArray binary("\x00\xFF\xFE\x80 \x7F\x01\r\n", 9);
    const QByteArray before = "# caf\xE9 bench\r\n" + binary + "COM1=/dev/ttyUSB0\r\n";
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(before);
    }
    // The mode is set before the save, so the check at the end shows that the save kept it.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);

    ASSERT_EQ(savePortNames(file, {{1, {"/dev/ttyUSB1"}}}), std::nullopt);

    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // Only COM1's device changes; the note, the raw bytes and the CRLF ends come back byte for
    // byte.
    EXPECT_EQ(in.readAll(), "# caf\xE9 bench\r\n" + binary + "COM1=/dev/ttyUSB1\r\n");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// A map that is not a plain file of at most 1 MiB is neither read nor waited
// on: the entries take their defaults, the reason is kept, and a save leaves
// the thing alone.
TEST(PortMapRead, WhatIsNoRegularFileOrTooLargeIsNotRead) {
    QTemporaryDir home;
    const QString fifo = home.filePath("fifo");
    // A FIFO with no writer: opening it for reading blocks, which the test sees as a timeout.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = home.filePath("zero");
    // A symbolic link to /dev/zero, which yields bytes without end when read; the same reason as
    // for the FIFO is expected.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString large = home.filePath("large");
    {
        QFile out(large);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // An 18-byte entry line followed by portMapSizeLimit filler bytes, so the file is 18 bytes
        // over the limit and its COM1 line must not be used.
        out.write("COM1=/dev/ttyUSB7\n" + QByteArray(portMapSizeLimit, '#'));
    }
    const QString exact = home.filePath("exact");
    {
        QFile out(exact);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        const QByteArray entry = "COM1=/dev/ttyUSB7\n";
        // Exactly portMapSizeLimit bytes: at the limit the file is read and its entry counts.
        out.write(entry + QByteArray(portMapSizeLimit - entry.size(), '#'));
    }

    const std::pair<QString, QString> cases[] = {{fifo, "it is not a regular file"},
                                                 {zero, "it is not a regular file"},
                                                 {large, "it is larger than 1 MiB"},
                                                 {exact, ""}};
    // Each load runs on its own thread, so a blocking read cannot hang the test itself.
    for (const auto& [file, reason] : cases) {
        // A read that blocks shows as a timeout here; a writer then sets it free.
        auto loading =
            std::async(std::launch::async, [file = file] { return PortMap::load(file); });
        // The future from std::async waits for its thread when destroyed, so a blocked reader must
        // be released before FAIL() returns. Opening the path for writing and closing it again
        // does that for a FIFO.
        if (loading.wait_for(korvel::testing::patience) != std::future_status::ready) {
            const int writer = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            FAIL() << file.toStdString() << ": the read blocked";
        }
        const PortMap map = loading.get();
        EXPECT_EQ(map.notRead(), reason) << file.toStdString();
        // For a refused file, port 1 keeps its default /dev/ttyS0; only the file at the limit
        // gives its entry.
        EXPECT_EQ(map.deviceFor(1), reason.isEmpty() ? "/dev/ttyUSB7" : "/dev/ttyS0")
            << file.toStdString();
        if (reason.isEmpty()) continue;
        const QFileInfo before(file);
        // A save of a refused file returns the same reason; the link-ness and size compared around
        // it show nothing was replaced or written.
        EXPECT_EQ(savePortNames(file, {{1, {"/dev/ttyUSB0"}}}), reason) << file.toStdString();
        const QFileInfo after(file);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.size(), before.size());
    }
    // The FIFO is looked at once more after its save, so a save that replaced it with a plain file
    // fails here.
    QFileInfo stillFifo(fifo);
    EXPECT_FALSE(stillFifo.isFile());
}
#endif

} // namespace
