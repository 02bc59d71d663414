/*
 * Makes a fresh folder under the system temp directory with mkdtemp, which fills in the XXXXXX in
 * place. The destructor removes the whole tree, ignoring errors, and each write truncates any
 * earlier file of that name.
 */
#include "TempFolder.h"

#include "FuzzCheck.h"

#include <cstdlib>
#include <fstream>

namespace korvel::fuzz {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvel-fuzz-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::write(const std::string& name, std::string_view bytes) const {
    const auto file = path_ / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so a failed flush also stops the run.
    FUZZ_CHECK(out.good());
    return file.string();
}

} // namespace korvel::fuzz
