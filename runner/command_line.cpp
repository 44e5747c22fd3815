#include "command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstring>

namespace {

bool asksForInformation(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        for (const char *option : {"-h", "--help", "-help", "-?", "-v", "--version"}) {
            if (std::strcmp(argv[i], option) == 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

std::optional<int> handleInformationalOptions(int argc, char **argv) {
    if (!asksForInformation(argc, argv)) {
        return std::nullopt;
    }
    // A plain core application: no display is needed to print.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Velmora: chat with the service's agents, take their calls and share your screen.\n"
                       "Closing the window keeps Velmora in the tray; starting it again shows the window."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);  // prints and exits for --help and --version
    return 0;
}
