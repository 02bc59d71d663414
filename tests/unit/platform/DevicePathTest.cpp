/*
 * Checks devicePath against a table of cases. A bare name is placed under /dev, and an absolute
 * path passes unchanged. A relative path is joined to the current folder without being normalised,
 * so "./" and "../" stay in it. An empty name gives an empty result. Each row is named after its
 * case, so a failing row shows by name.
 */
#include "DevicePath.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

struct PathCase {
    const char* name;
    std::string given;
    std::string opened;
};

// Taken once when the test binary starts, so every relative row expects the folder the tests run
// from.
const std::string here = std::filesystem::current_path().string();

void PrintTo(const PathCase& row, std::ostream* out) {
    *out << row.name;
}

class DevicePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(DevicePath, IsWhatTheNameMeans) {
    EXPECT_EQ(devicePath(GetParam().given), GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DevicePath,
    ::testing::Values(PathCase{"BareNameLivesInDev", "ttyUSB0", "/dev/ttyUSB0"},
                      PathCase{"AbsolutePathAsGiven", "/tmp/target", "/tmp/target"},
                      PathCase{"DotSlashFromTheCurrentFolder", "./link", here + "/./link"},
                      PathCase{"FolderAndNameFromTheCurrentFolder", "sims/link",
                               here + "/sims/link"},
                      PathCase{"ParentFolder", "../link", here + "/../link"},
                      // Names need not be text: their bytes reach the system as given.
                      PathCase{"BytesThatAreNoText", "./port-caf\xE9", here + "/./port-caf\xE9"},
                      PathCase{"EmptyStaysEmpty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
