#pragma once
// A private folder for the files a fuzz target must write (the engine reads
// files by name), made once per process and removed with everything in it.

#include <filesystem>
#include <string>
#include <string_view>

namespace korvel::fuzz {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Replaces the file `name` in the folder with `bytes`; returns its path.
    std::string write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

} // namespace korvel::fuzz
