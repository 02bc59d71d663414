// Runs a fuzz target's entry function over stored inputs, so that the normal
// build checks every committed corpus file and every past crash on each test
// run. A property that fails aborts, which fails the test with its message.
//   replay DIR_OR_FILE...
// Files whose names start with "." or "README" are notes, not inputs.

#include "FuzzEntry.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool isInput(const fs::path& file) {
    const std::string name = file.filename().string();
    return fs::is_regular_file(file) && !name.starts_with(".") && !name.starts_with("README");
}

std::vector<fs::path> inputsIn(const fs::path& place) {
    std::vector<fs::path> inputs;
    if (fs::is_directory(place)) {
        for (const auto& entry : fs::directory_iterator(place))
            if (isInput(entry.path())) inputs.push_back(entry.path());
    } else if (isInput(place)) {
        inputs.push_back(place);
    }
    std::sort(inputs.begin(), inputs.end()); // the same order on every run
    return inputs;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: " << argv[0] << " DIR_OR_FILE...\n";
        return 2;
    }
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        if (!fs::exists(argv[i])) {
            std::cerr << argv[i] << ": no such file or folder\n";
            return 1;
        }
        for (const auto& input : inputsIn(argv[i])) {
            // Named before it runs, so a failing input is the last name printed.
            std::cout << "replaying " << input.string() << std::endl;
            const std::string bytes = contents(input);
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                   bytes.size());
            ++replayed;
        }
    }
    std::cout << replayed << " inputs replayed" << std::endl;
    // A corpus that went missing must not pass as a clean replay.
    return replayed > 0 ? 0 : 1;
}
