#include "event_loop.h"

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
    // The probe names its display and the display's server; the server may be gone already.
    const QStringList printed = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split(u' ');
    ASSERT_EQ(printed.size(), 2) << printed.join(u' ').toStdString();
    const QString display = printed[0];
    ASSERT_TRUE(display.startsWith(u':')) << display.toStdString();
    const pid_t server = printed[1].toInt();
    ASSERT_GT(server, 0);
    EXPECT_TRUE(testing_support::waitUntil([&] { return !running(server); }, std::chrono::seconds(10)))
        << "the display " << display.toStdString() << " outlived the program that started it";
    if (running(server)) {
        ::kill(server, SIGKILL);
    }
}
