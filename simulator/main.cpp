// velmora-simulator: the service on this machine, for trying velmora without it.
#include "local_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-simulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves a local stand-in of the service on 127.0.0.1."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port of the REST API (default 47800, 0 = any)."),
                                        QStringLiteral("port"), QStringLiteral("47800"));
    const QCommandLineOption realtimePortOption(QStringLiteral("realtime-port"),
                                                QStringLiteral("Port of the real-time server (default: any)."),
                                                QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(portOption);
    parser.addOption(realtimePortOption);
    parser.process(app);

    QTextStream err(stderr);
    bool ok = false;
    const uint apiPort = parser.value(portOption).toUInt(&ok);
    bool realtimeOk = false;
    const uint realtimePort = parser.value(realtimePortOption).toUInt(&realtimeOk);
    if (!ok || apiPort > 65535 || !realtimeOk || realtimePort > 65535) {
        err << "velmora-simulator: a port is a number from 0 to 65535\n";
        return 2;
    }

    LocalService::Options options;
    options.apiPort = static_cast<quint16>(apiPort);
    options.realtimePort = static_cast<quint16>(realtimePort);
    LocalService service(options);
    if (!service.start()) {
        err << "velmora-simulator: " << service.errorString() << '\n';
        return 1;
    }
    // Holds nothing worth saving: SIGINT and SIGTERM end it as they come.

    QTextStream out(stdout);
    out << "velmora-simulator ready\n"
        << "  API:       " << service.apiUrl() << '\n'
        << "  real-time: " << service.realtimeUrl() << '\n'
        << "  sign in with e-mail " << service.account().email << " and password " << service.account().password
        << '\n';
    out.flush();
    return QCoreApplication::exec();
}
