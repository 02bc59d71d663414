#include "CheckCommand.h"

#include "Console.h"
#include "LineReader.h"

namespace korvel::cli {

ExitStatus checkFiles(const std::vector<FileToCheck>& files, const ChipMemories* chip) {
    ExitStatus status = ExitStatus::Success;
    for (const FileToCheck& file : files) {
        try {
            // Asked for by name, a file that a download would send unchecked
            // (no Intel HEX at all) is a problem here too.
            const HexFileCheck check =
                chip ? checkHexFile(file.path, HexDestination{*chip, file.memory})
                     : checkHexFile(file.path, file.memory);
            for (const HexProblem& problem : check.problems)
                writeToStandardError(describeHexProblem(file.path, problem) + "\n");
            if (!check.problems.empty()) status = ExitStatus::FileUnreadable;
        } catch (const FileError&) {
            writeToStandardError(file.path + ": the file cannot be read.\n");
            status = ExitStatus::FileUnreadable;
        }
    }
    return status;
}

} // namespace korvel::cli
