#include "SimOptions.h"
#include "SimProgram.h"
#include "StandardDescriptors.h"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    using namespace korvel::sim;
    // Closed standard streams would otherwise lend their numbers to the
    // pseudo-terminal and the log, and diagnostics would land in them.
    if (!korvel::openStandardDescriptors()) return exitFailure;
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParsedOptions parsed = parseSimOptions(args);
    if (parsed.help) {
        std::cout << simUsage();
        return exitClean;
    }
    if (!parsed.options) {
        std::cerr << "korvel-sim: " << parsed.error << "\n" << simUsage();
        return exitUsage;
    }
    return runSimulator(*parsed.options);
}
