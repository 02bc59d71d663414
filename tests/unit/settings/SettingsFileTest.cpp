#include "SettingsFile.h"

#include "AtomicFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace korvel {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("korvel-settings-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(folder_);
    }

    static void write(const fs::path& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::vector<fs::path> folderContents() const {
        std::vector<fs::path> entries;
        for (const auto& entry : fs::directory_iterator(folder_))
            entries.push_back(entry.path());
        return entries;
    }

    fs::path folder_;
    const SettingsValues choices_{3, 7, "/fw/app, v2.hex", "/fw/data.eep", "/fw/pack.hct"};
};

TEST_F(SettingsFileTest, SavedChoicesLoadBack) {
    const auto file = folder_ / "KORVEL_BOOTLOADER.TXT";
    ASSERT_EQ(saveSettingsFile(file, choices_), std::nullopt);

    const auto load = loadSettingsFile(file);
    EXPECT_EQ(load.result, SettingsLoad::Result::Loaded);
    EXPECT_EQ(load.values, choices_);
    EXPECT_EQ(folderContents(), std::vector<fs::path>{file}) << "no temporary file left";
}

TEST_F(SettingsFileTest, SaveReplacesAnExistingFileWhole) {
    const auto file = folder_ / "settings.txt";
    write(file, std::string(5000, 'x'));
    ASSERT_EQ(saveSettingsFile(file, SettingsValues{}), std::nullopt);
    EXPECT_EQ(read(file), "0\r\n5\r\n\"\"\r\n\"\"\r\n\"\"\r\n");
}

TEST_F(SettingsFileTest, MissingFileTellsItsPath) {
    const auto file = folder_ / "KORVEL_BOOTLOADER.TXT";
    const auto load = loadSettingsFile(file);
    EXPECT_EQ(load.result, SettingsLoad::Result::NotFound);
    EXPECT_EQ(load.message,
              "File " + file.string() + " not found. The default settings will be loaded instead.");
}

TEST_F(SettingsFileTest, BrokenFilesFallBackToDefaults) {
    const std::string tooLarge(2 << 20, ' ');
    for (const std::string& text : {std::string("8\r\n5\r\n\"\"\r\n\"\"\r\n\"\"\r\n"),
                                    std::string("0\r\n5\r\n\"a\"\r\n"), tooLarge}) {
        const auto file = folder_ / "broken.txt";
        write(file, text);
        const auto load = loadSettingsFile(file);
        EXPECT_EQ(load.result, SettingsLoad::Result::Unreadable) << text.substr(0, 20);
        EXPECT_EQ(load.message, "The default settings will be loaded.");
    }
}

// What is there but is no file of settings gives the defaults, without hanging
// on a device that never ends.
TEST_F(SettingsFileTest, AFolderOrADeviceIsNoSettingsFile) {
    for (const fs::path& path : {folder_, fs::path("/dev/zero")}) {
        const auto load = loadSettingsFile(path);
        EXPECT_EQ(load.result, SettingsLoad::Result::Unreadable) << path;
        EXPECT_EQ(load.message, "The default settings will be loaded.");
    }
}

TEST_F(SettingsFileTest, AFileWeMayNotReadCountsAsNotFound) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    const auto file = folder_ / "settings.txt";
    ASSERT_EQ(saveSettingsFile(file, choices_), std::nullopt);
    fs::permissions(file, fs::perms::none);
    const auto load = loadSettingsFile(file);
    EXPECT_EQ(load.result, SettingsLoad::Result::NotFound);
    EXPECT_EQ(load.message,
              "File " + file.string() + " not found. The default settings will be loaded instead.");
}

TEST_F(SettingsFileTest, FailedSaveKeepsThePreviousFileAndLeavesNoTemporaryFile) {
    const auto file = folder_ / "settings.txt";
    ASSERT_EQ(saveSettingsFile(file, choices_), std::nullopt);
    const auto before = read(file);

    auto unstorable = choices_;
    unstorable.eepromFile = "/fw/\"quoted\".eep";
    EXPECT_EQ(saveSettingsFile(file, unstorable),
              "An error occured while saving file " + file.string());

    EXPECT_EQ(read(file), before);
    EXPECT_EQ(folderContents(), std::vector<fs::path>{file});
}

TEST_F(SettingsFileTest, SaveIntoAMissingFolderFailsWithTheFullPath) {
    write(folder_ / "not-a-folder", "");
    for (const auto& file : {folder_ / "absent" / "s.txt", folder_ / "not-a-folder" / "s.txt"}) {
        EXPECT_EQ(saveSettingsFile(file, choices_),
                  "An error occured while saving file " + file.string());
    }
}

TEST_F(SettingsFileTest, SaveIntoAReadOnlyFolderKeepsThePreviousFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const auto file = folder_ / "settings.txt";
    ASSERT_EQ(saveSettingsFile(file, choices_), std::nullopt);
    const auto before = read(file);
    fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::remove);

    EXPECT_EQ(saveSettingsFile(file, SettingsValues{}),
              "An error occured while saving file " + file.string());
    EXPECT_EQ(read(file), before);
}

TEST_F(SettingsFileTest, SaveThroughASymbolicLinkKeepsTheLink) {
    const auto real = folder_ / "real.txt";
    const auto link = folder_ / "link.txt";
    write(real, "old");
    fs::create_symlink(real, link);

    ASSERT_EQ(saveSettingsFile(link, choices_), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(loadSettingsFile(real).values, choices_);
}

// What a save cut short by a kill leaves behind goes at the next start; files
// that only look alike stay.
TEST_F(SettingsFileTest, LeftoversOfAnInterruptedSaveAreRemoved) {
    const auto file = folder_ / "KORVEL_BOOTLOADER.TXT";
    write(file, "kept");
    const std::vector<std::string> leftovers = {"KORVEL_BOOTLOADER.TXT.tmp-1",
                                                "KORVEL_BOOTLOADER.TXT.tmp-4066235417"};
    const std::vector<std::string> others = {
        "KORVEL_BOOTLOADER.TXT.tmp-", "KORVEL_BOOTLOADER.TXT.tmp-12x", "KORVEL_PORTS.TXT.tmp-123",
        "KORVEL_BOOTLOADER.TXT.bak"};
    for (const auto& name : leftovers)
        write(folder_ / name, "0\r\n5\r\n\"/part");
    for (const auto& name : others)
        write(folder_ / name, "other");
    fs::create_directory(folder_ / "KORVEL_BOOTLOADER.TXT.tmp-99"); // not a file of ours

    removeLeftoverTemporaryFiles(file);

    for (const auto& name : leftovers)
        EXPECT_FALSE(fs::exists(folder_ / name)) << name;
    for (const auto& name : others)
        EXPECT_EQ(read(folder_ / name), "other") << name;
    EXPECT_TRUE(fs::is_directory(folder_ / "KORVEL_BOOTLOADER.TXT.tmp-99"));
    EXPECT_EQ(read(file), "kept");
    removeLeftoverTemporaryFiles(folder_ / "absent" /
                                 "KORVEL_BOOTLOADER.TXT"); // no folder: nothing to do
}

} // namespace
} // namespace korvel
