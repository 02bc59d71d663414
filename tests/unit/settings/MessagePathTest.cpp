#include "MessagePath.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

struct SeparatorCase {
    const char* text;
    char separator;
    const char* shown;
};

TEST(MessagePath, ShowsTheSystemsSeparator) {
    const SeparatorCase cases[] = {
        // Windows: Qt's paths with slashes read with backslashes.
        {"C:/Program Files/Korvel/KORVEL_BOOTLOADER.TXT", '\\',
         "C:\\Program Files\\Korvel\\KORVEL_BOOTLOADER.TXT"},
        {"//server/share/KORVEL_BOOTLOADER.TXT", '\\', "\\\\server\\share\\KORVEL_BOOTLOADER.TXT"},
        {"C:\\already\\native.txt", '\\', "C:\\already\\native.txt"},
        // A non-ASCII folder name passes through untouched.
        {"D:/Pr\xc3\xb6gramme/K\xf6rvel/KORVEL_BOOTLOADER.TXT", '\\',
         "D:\\Pr\xc3\xb6gramme\\K\xf6rvel\\KORVEL_BOOTLOADER.TXT"},
        // Elsewhere the slash stays and a backslash is part of a name.
        {"/home/user/odd\\name/KORVEL_BOOTLOADER.TXT", '/',
         "/home/user/odd\\name/KORVEL_BOOTLOADER.TXT"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withSeparator(c.text, c.separator), c.shown) << c.text;
}

#ifndef _WIN32
TEST(MessagePath, KeepsALinuxPathByteForByte) {
    const std::string path = "/home/j\xf6rg/.config/odd\\name/KORVEL_BOOTLOADER.TXT";
    EXPECT_EQ(pathForMessage(path), path);
}
#else
TEST(MessagePath, ShowsAWindowsPathWithBackslashes) {
    EXPECT_EQ(pathForMessage(L"C:/Program Files/Korvel/KORVEL_BOOTLOADER.TXT"),
              "C:\\Program Files\\Korvel\\KORVEL_BOOTLOADER.TXT");
}
#endif

} // namespace
} // namespace korvel
