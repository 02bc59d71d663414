#include "CheckCommand.h"

#include "Console.h"
#include "HexCheck.h"
#include "LineReader.h"

namespace korvel::cli {

ExitStatus checkFiles(const std::vector<std::string>& files) {
    ExitStatus status = ExitStatus::Success;
    for (const std::string& file : files) {
        try {
            // Asked for by name, a file that a download would send unchecked
            // (no Intel HEX at all) is a problem here too.
            const HexFileCheck check = checkHexFile(file);
            for (const HexProblem& problem : check.problems)
                writeToStandardError(describeHexProblem(file, problem) + "\n");
            if (!check.problems.empty()) status = ExitStatus::FileUnreadable;
        } catch (const FileError&) {
            writeToStandardError(file + ": the file cannot be read.\n");
            status = ExitStatus::FileUnreadable;
        }
    }
    return status;
}

} // namespace korvel::cli
