// velmora-simulator: the service on this machine, for trying velmora without it.
#include "local_service.h"
#include "relvane/core/janus_logger.h"
#include "simulator_state_file.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // Set before any QStandardPaths lookup, since the application's data location is derived from
    // its name.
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
    const QCommandLineOption cleanOption(
        QStringLiteral("clean"),
        QStringLiteral(
            "Start from the seeded accounts, forgetting registrations, resets and sessions of earlier runs."));
    const QCommandLineOption stateFileOption(
        QStringLiteral("state-file"),
        QStringLiteral("Where accounts and sessions are kept (default: %1).").arg(SimulatorStateFile::defaultPath()),
        QStringLiteral("path"), SimulatorStateFile::defaultPath());
    const QCommandLineOption gatewayOption(
        QStringLiteral("gateway"),
        QStringLiteral("WebSocket address of the gateway the agent's calls go through (none: calls are off)."),
        QStringLiteral("url"));
    const QCommandLineOption gatewayLocalIpOption(
        QStringLiteral("gateway-local-ip"),
        QStringLiteral("The address of this machine the agent's media uses towards the gateway."),
        QStringLiteral("ip"));
    const QCommandLineOption phraseOption(
        QStringLiteral("call-phrase"),
        QStringLiteral("Ogg/Opus file the agent speaks in calls (default: assets/demo/call-phrase.ogg)."),
        QStringLiteral("path"));
    const QCommandLineOption callsOffReasonOption(QStringLiteral("calls-off-reason"),
                                                  QStringLiteral("Why calls are off, shown in the banner."),
                                                  QStringLiteral("text"));
    parser.addOption(gatewayOption);
    parser.addOption(gatewayLocalIpOption);
    parser.addOption(phraseOption);
    parser.addOption(callsOffReasonOption);
    parser.addOption(portOption);
    parser.addOption(realtimePortOption);
    parser.addOption(cleanOption);
    parser.addOption(stateFileOption);
    // process() prints help and exits on --help, and reports and exits on an unknown option,
    // before any port is read.
    parser.process(app);

    QTextStream err(stderr);
    bool ok = false;
    // toUInt fails on text and negative numbers; the 65535 check is needed because the quint16
    // cast below would wrap, e.g. 70000 becoming 4464. A bad port exits with 2, a failed start()
    // with 1.
    const uint apiPort = parser.value(portOption).toUInt(&ok);
    bool realtimeOk = false;
    const uint realtimePort = parser.value(realtimePortOption).toUInt(&realtimeOk);
    if (!ok || apiPort > 65535 || !realtimeOk || realtimePort > 65535) {
        err << "velmora-simulator: a port is a number from 0 to 65535\n";
        return 2;
    }

    // The gateway library's own chatter stays off the console unless asked for: the agent
    // says what it does in lines of its own.
    if (qEnvironmentVariableIsEmpty("VELMORA_SIMULATOR_VERBOSE")) {
        // Lowered only when the variable is unset or empty; any non-empty value keeps the
        // library's own level.
        relvane::JanusLogger::instance().setLevel(relvane::JanusLogger::Level::Warning);
    }
    LocalService::Options options;
    options.apiPort = static_cast<quint16>(apiPort);
    options.realtimePort = static_cast<quint16>(realtimePort);
    // The real-time token's secret lives beside the state file, so a private state file
    // (tests, a second copy) keeps everything of that run in its own folder.
    options.dataDir = QFileInfo(parser.value(stateFileOption)).absolutePath();
    // An empty address leaves callsAvailable() false, so every agent says calls are off.
    options.call.gatewayUrl = parser.value(gatewayOption);
    options.call.localIp = parser.value(gatewayLocalIpOption);
    // Test runs only: every token and PIN handed out, for searching the run's logs for them.
    options.secretsRecord = qEnvironmentVariable(IssuedSecretsRecord::kEnvironmentVariable);
    // The default is looked up beside the executable, not in the working directory.
    options.call.phrase = parser.isSet(phraseOption)
                              ? parser.value(phraseOption)
                              : QCoreApplication::applicationDirPath() + QStringLiteral("/assets/demo/call-phrase.ogg");
    // Ports are taken and the account seeded before the state file is touched, so restore() and
    // save() act on a backend that is already seeded.
    LocalService service(options);
    if (!service.start()) {
        err << "velmora-simulator: " << service.errorString() << '\n';
        return 1;
    }
    // Accounts and sessions are saved as they change, so SIGINT and SIGTERM may end it
    // as they come.
    SimulatorStateFile state(parser.value(stateFileOption), service.backend());
    QString stateError;
    // With --clean the seeded state is written over the file at once; a failed save is reported
    // but the run goes on. Without it a file that cannot be restored is ignored and the seeded
    // state stays.
    if (parser.isSet(cleanOption)) {
        if (!state.save(&stateError)) {
            err << "velmora-simulator: cannot save " << state.path() << ": " << stateError << '\n';
        }
    } else if (!state.restore(&stateError)) {
        err << "velmora-simulator: ignoring " << state.path() << ": " << stateError << '\n';
    }

    QTextStream out(stdout);
    const SimulatorAccount &account = service.account();
    const FakeClient *client = service.backend().store().clientByEmail(account.email);
    // False when the seeded client is gone after a restore; true only when it exists with a
    // password other than the seeded one.
    const bool passwordChanged = client != nullptr && client->password != account.password;
    out << "velmora-simulator ready\n"
        << "  API:       " << service.apiUrl() << '\n'
        << "  real-time: " << service.realtimeUrl() << '\n';
    if (service.callsAvailable()) {
        out << "  calls:     through the gateway at " << options.call.gatewayUrl
            << " (write \"call me\" in a conversation)\n";
    } else {
        const QString reason = parser.value(callsOffReasonOption);
        out << "  calls:     off" << (reason.isEmpty() ? QStringLiteral(" (no gateway given)") : " (" + reason + ")")
            << "; the agent still chats\n";
    }
    // A password changed in an earlier run is not shown; the seeded one is printed only as what
    // --clean brings back.
    if (passwordChanged) {
        out << "  sign in with e-mail " << account.email << " and the password you set (--clean restores "
            << account.password << ")\n";
    } else {
        out << "  sign in with e-mail " << account.email << " and password " << account.password << '\n';
    }
    // Shown only while the invited client exists with an activation code still set.
    if (const FakeClient *invited = service.backend().store().clientByEmail(account.invitedEmail);
        invited != nullptr && !invited->activationCode.isEmpty()) {
        out << "  register with activation code " << invited->activationCode << " (invitation for "
            << account.invitedEmail << ")\n";
    }
    out << "  accounts and sessions are kept in " << state.path()
        << " (--clean starts afresh); conversations start afresh on every start\n"
        << "  codes the service would e-mail are shown below\n";
    // Flushed before the event loop starts, so the banner is out at once even when stdout is a
    // pipe.
    out.flush();
    // Conversations are not kept: an account restored without one is greeted afresh.
    service.greetNewAccounts();
    // What the service would e-mail, shown here so a user can finish each step.
    QObject::connect(&service.backend(), &FakeBackend::codeMailed,
                     [&out](const QString &email, const QString &purpose, const QString &code) {
                         // out lives in main's frame, which outlasts exec(), so the captured
                         // reference stays valid for every mail; each line is flushed as it comes.
                         out << "e-mail to " << email << ": your " << purpose << " code is " << code << '\n';
                         out.flush();
                     });
    return QCoreApplication::exec();
}
