// Dies as a test program killed on its time-out does, leaving behind a client of its
// display that would keep the display up on its own (as a session bus launched for the
// display does). Prints the display and its server's process first, for the test to look
// for the server.
#include "xvfb_server.h"

#include <QCoreApplication>
#include <QProcess>

#include <csignal>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    XvfbServer xvfb;
    if (!xvfb.start(320, 240)) {
        return 2;
    }
    // It prints the root window's properties once connected, then only on a change.
    QProcess client;
    client.setStandardInputFile(QProcess::nullDevice());
    client.setStandardErrorFile(QProcess::nullDevice());
    client.start(QStringLiteral("xprop"),
                 {QStringLiteral("-display"), xvfb.display(), QStringLiteral("-root"), QStringLiteral("-spy")});
    if (!client.waitForReadyRead(10'000)) {
        return 3;
    }
    std::printf("%s %lld\n", qPrintable(xvfb.display()), static_cast<long long>(xvfb.processId()));
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 0;
}
