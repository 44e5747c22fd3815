// The desktop notification server of the end-to-end run: the test fake on the session
// bus, printing each notification it gets (one line each) so the test can read them.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QTextStream>
#include <QTimer>

#include "fake_notification_server.h"

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    FakeNotificationServer server;
    if (!server.registerOn(QDBusConnection::sessionBus())) {
        QTextStream(stderr) << "fake_notification_daemon: org.freedesktop.Notifications is taken\n";
        return 1;
    }
    QTextStream out(stdout);
    out << "notifications ready\n";
    out.flush();
    qsizetype printed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        while (printed < server.notifyCalls().size()) {
            const FakeNotificationServer::Posted &posted = server.notifyCalls().at(printed++);
            out << "notify: " << posted.summary << " | " << posted.body << '\n';
        }
        out.flush();
    });
    poll.start(100);
    return QCoreApplication::exec();
}
