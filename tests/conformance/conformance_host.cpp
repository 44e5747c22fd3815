// Runs the fake real-time server for the JavaScript conformance script.
// Prints "PORT <n>" once listening, then one line per thing the script checks
// ("CONNECT ...", "SUBSCRIBE ...", "PONG"). Reads commands from stdin:
// "RECONNECT" and "STOP" close every connection with a reconnect and a final
// close code; "RESTART" stops the server, publishes while it is down and listens
// again on the same port (the channel is recoverable). Ends when stdin closes or
// after two minutes.
#include "fake_realtime_server.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>
#include <cstdio>

namespace {

// Adds the newline and flushes at once, because stdout is buffered when it is a pipe and the
// script waits on each line as soon as it is said.
void say(const QString &line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);

    const QString channel = QStringLiteral("chat:7");
    FakeRealtimeServer server;
    // A one-second ping interval makes pongs come back within the script's patience, so PONG lines
    // show up early.
    server.setPingInterval(std::chrono::seconds(1));
    server.setForceRecovery(true);
    // A client that connects with this token is user "42" with this info; the CONNECT line reports
    // that user and the connect's name.
    server.addConnectionToken(QStringLiteral("conformance-connection-token"), QStringLiteral("42"),
                              R"({"userId":42,"type":"client","username":"Ada"})");
    server.addChannelToken(channel, QStringLiteral("conformance-channel-token"));
    // Port 0 lets the system pick a free port; the PORT line at the end tells it to the script.
    if (!server.listen(0)) {
        say(QStringLiteral("ERROR cannot listen"));
        return 1;
    }

    int subscribes = 0;
    QObject::connect(&server, &FakeRealtimeServer::clientConnected, &app,
                     [&server](const QString &, const QString &user) {
                         // Reads the newest recorded connect, which is the one that raised this
                         // signal, to report its name next to the subprotocols the client asked
                         // for.
                         const auto connect = server.connects().constLast();
                         say(QStringLiteral("CONNECT user=%1 name=%2 subprotocols=%3")
                                 .arg(user, connect.name, server.lastRequestedSubprotocols().join(QLatin1Char(','))));
                     });
    QObject::connect(&server, &FakeRealtimeServer::clientSubscribed, &app,
                     [&](const QString &, const QString &subscribed) {
                         say(QStringLiteral("SUBSCRIBE %1").arg(subscribed));
                         // Only the first subscribe to the channel publishes and adds the agent,
                         // so a client that subscribes again after RECONNECT or RESTART does not
                         // get a second copy; other channels are only reported.
                         if (subscribed != channel || ++subscribes > 1) {
                             return;
                         }
                         server.publish(channel, R"({"event":"message_sent","eventData":{"content":"héllo"}})");
                         server.join(channel, realtime::ClientInfo{QStringLiteral("7"),
                                                                   QStringLiteral("agent-connection"),
                                                                   R"({"userId":7,"type":"agent","username":"Bob"})",
                                                                   {}});
                     });

    int pongs = 0;
    QTimer pongWatch;
    // Polls the pong count instead of a signal; several pongs between two polls print one line,
    // e.g. the count going from 0 to 2 gives one PONG and leaves pongs at 2.
    QObject::connect(&pongWatch, &QTimer::timeout, &app, [&] {
        if (server.pongCount() > pongs) {
            pongs = server.pongCount();
            say(QStringLiteral("PONG"));
        }
    });
    pongWatch.start(100);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // A read of 0 means stdin closed and a negative one an error; either ends the host.
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        // A command may come split over reads: "RECON" stays pending until "NECT\n" arrives, and
        // one read holding "RECONNECT\nSTOP\n" runs both in order.
        while (pending.contains('\n')) {
            const QByteArray line = pending.left(pending.indexOf('\n')).trimmed();
            pending.remove(0, pending.indexOf('\n') + 1);
            if (line == "RECONNECT") {
                server.disconnectAll(realtime::DisconnectCode::ForceReconnect, QStringLiteral("force reconnect"));
            } else if (line == "RESTART") {
                // The port is kept before close so the server can listen on the same one; the
                // publish while nothing is connected is what the client must get back through
                // recovery.
                const quint16 port = server.port();
                server.close();
                server.publish(channel, R"({"event":"missed","eventData":{}})");
                say(server.listen(port) ? QStringLiteral("RESTARTED")
                                        : QStringLiteral("ERROR cannot listen again on %1").arg(port));
            } else if (line == "STOP") {
                server.disconnectAll(realtime::DisconnectCode::ForceNoReconnect, QStringLiteral("force disconnect"));
            }
        }
    });
    // Exit code 2 tells a timeout apart from the listen failure's 1.
    QTimer::singleShot(std::chrono::minutes(2), &app, [&app] {
        say(QStringLiteral("ERROR host timed out"));
        app.exit(2);
    });

    say(QStringLiteral("PORT %1").arg(server.port()));
    return app.exec();
}
