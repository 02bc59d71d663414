#include "TempFolder.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace korvel::testing {

// A name nobody holds yet, made on every system the tests run on: a folder
// another process created first is never taken over.
TempFolder::TempFolder() {
    std::random_device seed;
    std::mt19937_64 random{(static_cast<std::uint64_t>(seed()) << 32) | seed()};
    const auto base = std::filesystem::temp_directory_path();
    for (int tries = 0; tries < 100; ++tries) {
        auto candidate = base / ("korvel-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = std::move(candidate);
            return;
        }
    }
    throw std::runtime_error("no temporary folder of its own in " + base.string());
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
    if (!out.good()) throw std::runtime_error("cannot write " + file.string());
    return file.string();
}

} // namespace korvel::testing
