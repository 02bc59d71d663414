#include "DevicePath.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

struct PathCase {
    const char* name;
    const char* given;
    QString opened;
};

void PrintTo(const PathCase& row, std::ostream* out) {
    *out << row.name;
}

class DevicePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(DevicePath, IsWhatTheNameMeans) {
    EXPECT_EQ(devicePath(QString::fromUtf8(GetParam().given)), GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DevicePath,
    ::testing::Values(PathCase{"BareNameLivesInDev", "ttyUSB0", "/dev/ttyUSB0"},
                      PathCase{"AbsolutePathAsGiven", "/tmp/target", "/tmp/target"},
                      PathCase{"DotSlashFromTheCurrentFolder", "./link",
                               QDir::currentPath() + "/./link"},
                      PathCase{"FolderAndNameFromTheCurrentFolder", "sims/link",
                               QDir::currentPath() + "/sims/link"},
                      PathCase{"ParentFolder", "../link", QDir::currentPath() + "/../link"},
                      PathCase{"EmptyStaysEmpty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
