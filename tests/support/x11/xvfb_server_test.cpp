#include "event_loop.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/types.h>

namespace {

bool running(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

}  // namespace

// A test program that dies takes its display with it, even while another client of the
// display stays: a display left behind kept the program's error output open, and CTest
// waited on it until the time-out.
TEST(XvfbServerTest, TheDisplayEndsWithTheProgramThatStartedItThoughAClientStays) {
    QProcess probe;
    probe.start(QStringLiteral(VELMORA_XVFB_ORPHAN_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(60'000));
    ASSERT_EQ(probe.exitStatus(), QProcess::CrashExit) << probe.readAllStandardError().toStdString();
    const QString display = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(display.startsWith(u':')) << display.toStdString();

    // Xvfb keeps its process id in the display's lock file while it runs.
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(display.mid(1)));
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly)) << "the display's server ended before its program";
    const pid_t server = lock.readAll().trimmed().toInt();
    ASSERT_GT(server, 0);
    EXPECT_TRUE(testing_support::waitUntil([&] { return !running(server); }, std::chrono::seconds(10)))
        << "the display " << display.toStdString() << " outlived the program that started it";
    if (running(server)) {
        ::kill(server, SIGKILL);
    }
}
