#include "BoardOptions.h"
#include "BoardProgram.h"
#include "StandardDescriptors.h"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    using namespace korvel::board;
    // Closed standard streams would otherwise lend their numbers to the
    // pseudo-terminal, and diagnostics would land in it.
    if (!korvel::openStandardDescriptors()) return exitFailure;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParsedBoardOptions parsed = parseBoardOptions(args);
    if (parsed.help) {
        std::cout << boardUsage();
        return exitClean;
    }
    if (!parsed.options) {
        std::cerr << "korvel-board: " << parsed.error
                  << "\nTry 'korvel-board --help' for more information.\n";
        return exitUsage;
    }
    return runBoard(*parsed.options);
}
