// korvel-load: the download engine on the command line.
#include "ClosedOutputs.h"
#include "CommandLine.h"
#include "DownloadCommand.h"
#include "ExitStatus.h"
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
    // A closed output (korvel-load ... 2>&1 | head) must not end a download midway.
    korvel::surviveClosedOutputs();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = parseCommandLine(args);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        std::fprintf(stderr, "korvel-load: %s\nTry 'korvel-load --help' for more information.\n",
                     usage->problem.c_str());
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
        std::fputs(portListText().c_str(), stdout);
        return code(ExitStatus::Success);
    }
    case Options::Action::Download:
        break;
    }
    QCoreApplication app(argc, argv);
    return code(runDownload(options));
}
