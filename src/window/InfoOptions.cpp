#include "InfoOptions.h"

#include <cstdio>
#include <string_view>

namespace korvel {

namespace {

constexpr const char* helpText =
    R"(Usage: korvel-bootloader [--help | --version] [Qt options]

The window of the firmware loader.

  --help     show this text and leave
  --version  show the program's version and leave

Other options go to Qt, for example -platform offscreen or -style fusion.
)";

} // namespace

std::optional<int> answerInfoOptions(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(helpText, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("korvel-bootloader %d.%d.%d\n", KORVEL_VERSION_MAJOR, KORVEL_VERSION_MINOR,
                        KORVEL_VERSION_PATCH);
            return 0;
        }
    }
    return std::nullopt;
}

} // namespace korvel
