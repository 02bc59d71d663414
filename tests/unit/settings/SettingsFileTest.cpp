#include "SettingsFile.h"

#include "AtomicFile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Why a test of refused access cannot run here, or nothing when it can.
std::string whyAccessRulesCannotBeTested() {
#ifdef _WIN32
    return "Windows keeps access rules in ACLs; std::filesystem only sets the read-only attribute";
#else
    return ::geteuid() == 0 ? "root reads and writes any file" : "";
#endif
}

class SettingsFileTest : public testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("korvel-settings-" + std::to_string(std::random_device{}()) + "-" +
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

TEST_F(SettingsFileTest, SecondSaveReplacesTheFirst) {
    const auto file = folder_ / "settings.txt";
    ASSERT_EQ(saveSettingsFile(file, choices_), std::nullopt);
    const SettingsValues later{0, 2, "/fw/new.hex", "", ""};
    ASSERT_EQ(saveSettingsFile(file, later), std::nullopt);

    EXPECT_EQ(loadSettingsFile(file).values, later);
    EXPECT_EQ(folderContents(), std::vector<fs::path>{file});
}

// Names beyond ASCII reach the system whole (on Windows only wide names can
// spell them all), in the folder and in the file.
TEST_F(SettingsFileTest, NamesBeyondAsciiSaveAndLoad) {
    const auto folder = folder_ / u8"Einstellungen ü ж 設定";
    fs::create_directory(folder);
    const auto file = folder / u8"Korvel ñ Ω.txt";
    ASSERT_EQ(saveSettingsFile(file, SettingsValues{}), std::nullopt);
    ASSERT_EQ(saveSettingsFile(file, choices_), std::nullopt);

    EXPECT_EQ(loadSettingsFile(file).values, choices_);
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder))
        entries.push_back(entry.path());
    EXPECT_EQ(entries, std::vector<fs::path>{file});
}

// The last step, putting the new file in the old one's place, is refused:
// what was there stays, and the new text goes nowhere.
TEST_F(SettingsFileTest, SaveThatCannotReplaceTheOldFileLeavesItAndNoTemporaryFile) {
    const auto file = folder_ / "settings.txt";
    fs::create_directory(file); // a folder with something in it is never replaced
    write(file / "kept.txt", "kept");

    EXPECT_EQ(saveSettingsFile(file, choices_),
              "An error occured while saving file " + file.string());
    EXPECT_EQ(read(file / "kept.txt"), "kept");
    EXPECT_EQ(folderContents(), std::vector<fs::path>{file});
}

#ifdef _WIN32
// An editor or a virus scanner may hold the file open without letting others
// delete it; the save fails then, and the file is left as it was.
TEST_F(SettingsFileTest, FileHeldOpenByAnotherProgramIsLeftAsItWas) {
    const auto file = folder_ / "settings.txt";
    ASSERT_EQ(saveSettingsFile(file, choices_), std::nullopt);
    const auto before = read(file);
    const HANDLE held = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    EXPECT_NE(saveSettingsFile(file, SettingsValues{}), std::nullopt);
    ::CloseHandle(held);
    EXPECT_EQ(read(file), before);
    EXPECT_EQ(folderContents(), std::vector<fs::path>{file});
}
#endif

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
// on a device that never ends. Windows opens no folder as a file: there a
// folder is a file not found.
TEST_F(SettingsFileTest, AFolderOrADeviceIsNoSettingsFile) {
#ifdef _WIN32
    const fs::path device = "NUL";
    const auto folderResult = SettingsLoad::Result::NotFound;
#else
    const fs::path device = "/dev/zero";
    const auto folderResult = SettingsLoad::Result::Unreadable;
#endif
    EXPECT_EQ(loadSettingsFile(folder_).result, folderResult);
    const auto load = loadSettingsFile(device);
    EXPECT_EQ(load.result, SettingsLoad::Result::Unreadable);
    EXPECT_EQ(load.message, "The default settings will be loaded.");
}

TEST_F(SettingsFileTest, AFileWeMayNotReadCountsAsNotFound) {
    if (const auto reason = whyAccessRulesCannotBeTested(); !reason.empty()) GTEST_SKIP() << reason;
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
    if (const auto reason = whyAccessRulesCannotBeTested(); !reason.empty()) GTEST_SKIP() << reason;
    const auto file = folder_ / "settings.txt";
    ASSERT_EQ(saveSettingsFile(file, choices_), std::nullopt);
    const auto before = read(file);
    fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::remove);

    EXPECT_EQ(saveSettingsFile(file, SettingsValues{}),
              "An error occured while saving file " + file.string());
    EXPECT_EQ(read(file), before);
}

TEST_F(SettingsFileTest, SaveThroughASymbolicLinkKeepsTheLink) {
#ifdef _WIN32
    GTEST_SKIP() << "MinGW's std::filesystem makes no symbolic links on Windows";
#endif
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
