#pragma once
// A private folder for the files a test or a fuzz target must write (the
// engine reads files by name), removed with everything in it at its end.

#include <filesystem>
#include <string>
#include <string_view>

namespace korvel::testing {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Replaces the file `name` in the folder with `bytes`; returns its path.
    // Throws where the file cannot be written whole.
    std::string write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

} // namespace korvel::testing
