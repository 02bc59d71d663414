// korvel-load: the download engine on the command line.
#include "CheckCommand.h"
#include "ClosedOutputs.h"
#include "CommandLine.h"
#include "DownloadCommand.h"
#include "ExitStatus.h"
#include "OpenFileBudget.h"
#include "OpenFileLimit.h"
#include "PortDetection.h"
#include "PortList.h"
#include "StandardDescriptors.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

using namespace korvel::cli;

int main(int argc, char** argv) {
    // Started with standard streams closed, the first descriptors opened
    // (Qt's, the interrupt socket) would take their numbers.
    if (!korvel::openStandardDescriptors()) return code(ExitStatus::Failure);
    // Every board holds several files open at once: take all the system grants.
    const auto openFileLimit = korvel::raiseOpenFileLimit();
    // A closed output (korvel-load ... 2>&1 | head) or a file size limit must not
    // end a download midway: the write fails instead, and the output stops.
    korvel::surviveClosedOutputs();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = parseCommandLine(args);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        std::fputs(usageErrorText(usage->problem).c_str(), stderr);
        return code(ExitStatus::Usage);
    }
    const auto& options = std::get<Options>(parsed);

    switch (options.action) {
    case Options::Action::Help:
        std::fputs(helpText().c_str(), stdout);
        return code(ExitStatus::Success);
    case Options::Action::Version:
        std::fputs("korvel-load " KORVEL_VERSION "\n", stdout);
        return code(ExitStatus::Success);
    case Options::Action::ListPorts: {
        QCoreApplication app(argc, argv);
        const auto ports = korvel::detectSerialPorts();
        std::fputs((options.json ? portListJson(ports) : portListText(ports)).c_str(), stdout);
        return code(ExitStatus::Success);
    }
    case Options::Action::CheckFiles:
        return code(checkFiles(options.filesToCheck, options.chip));
    case Options::Action::Download:
        break;
    }
    QCoreApplication app(argc, argv);
    if (const auto shortfall =
            openFileShortfall(options.ports.size(), options.traceFile.has_value(),
                              korvel::openFileCount(), openFileLimit)) {
        std::fprintf(stderr, "korvel-load: %s\n", shortfall->c_str());
        return code(ExitStatus::Usage);
    }
    return code(runDownload(options));
}
