#include "xvfb_server.h"
#include "event_loop.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSize>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <tuple>

#include <X11/Xlib.h>
#include <sys/types.h>

namespace {

bool running(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

// The size of the screen the server on `display` shows; nothing when none answers there.
std::optional<QSize> screenOf(const QString &display) {
    Display *connection = XOpenDisplay(display.toLocal8Bit().constData());
    if (connection == nullptr) {
        return std::nullopt;
    }
    const QSize size(DisplayWidth(connection, 0), DisplayHeight(connection, 0));
    XCloseDisplay(connection);
    return size;
}

// An X server started as other programs start theirs: on the first free number, found by
// the server as the fixture's is ("-displayfd"), or on a number given.
class OtherServer {
public:
    static const inline QSize kScreen{320, 240};

    // Its display once it serves there; nothing when it does not.
    std::optional<QString> start(const QString &display = {}) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList where =
            display.isEmpty() ? QStringList{QStringLiteral("-displayfd"), QStringLiteral("1")} : QStringList{display};
        process_.start(QStringLiteral("Xvfb"), where + QStringList{QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                                   QStringLiteral("-screen"), QStringLiteral("0"),
                                                                   QStringLiteral("320x240x24")});
        QString chosen = display;
        QByteArray said;
        const QDeadlineTimer deadline(30'000);
        while (chosen.isEmpty() && !deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
            said += process_.readAllStandardOutput();
            if (said.endsWith('\n')) {
                chosen = u':' + QString::fromLatin1(said.trimmed());
            }
        }
        if (chosen.isEmpty() ||
            !testing_support::waitUntil([&] { return screenOf(chosen).has_value(); }, std::chrono::seconds(20))) {
            return std::nullopt;
        }
        return chosen;
    }

    ~OtherServer() {
        process_.terminate();
        process_.waitForFinished(10'000);
    }

private:
    QProcess process_;
};

}  // namespace

// Another server on the number the fixture would take (the first free one, as the server
// finds it) neither stops the fixture nor gets used by it: the display the fixture names is
// its own, and the other server keeps serving its own. A number picked in advance failed
// with "Server is already active for display N" when someone else held it.
TEST(XvfbServerTest, AnotherServerOnTheNumberItWouldTakeLeavesItItsOwnDisplay) {
    enum class Holder { choosingItsNumber, startedOnTheNumber, anotherFixture };
    for (const auto &[name, holder] : {std::pair{"an Xvfb that chose the number", Holder::choosingItsNumber},
                                       std::pair{"an Xvfb started on the number", Holder::startedOnTheNumber},
                                       std::pair{"another test's fixture", Holder::anotherFixture}}) {
        SCOPED_TRACE(name);
        OtherServer other;
        XvfbServer otherFixture;
        std::optional<QString> held;
        if (holder == Holder::choosingItsNumber) {
            held = other.start();
        } else if (holder == Holder::startedOnTheNumber) {
            std::optional<QString> first;
            {
                OtherServer probe;  // the number the fixture would take now, as a server finds it
                first = probe.start();
            }
            ASSERT_TRUE(first.has_value());
            held = other.start(*first);
        } else if (otherFixture.start(OtherServer::kScreen.width(), OtherServer::kScreen.height())) {
            held = otherFixture.display();
        }
        ASSERT_TRUE(held.has_value()) << "the other server did not start";

        XvfbServer xvfb;
        ASSERT_TRUE(xvfb.start(347, 211)) << "with " << held->toStdString() << " held";
        EXPECT_NE(xvfb.display(), *held);
        EXPECT_EQ(screenOf(xvfb.display()), QSize(347, 211)) << "the fixture's display is its own server's";
        EXPECT_EQ(screenOf(*held), OtherServer::kScreen) << "the other server keeps its display";
    }
}

// Only a display that programs in another network namespace must reach has a socket file:
// a fixture in a private network would otherwise take the file of a server outside that
// holds the same number (the whole-product test's, which velmora reaches from scripts/run's
// private network).
TEST(XvfbServerTest, OnlyADisplayForOtherNetworksHasASocketFile) {
    for (const auto &[name, reach, hasFile] :
         {std::tuple{"this network", XvfbServer::Reach::thisNetwork, false},
          std::tuple{"other networks too", XvfbServer::Reach::otherNetworksToo, true}}) {
        SCOPED_TRACE(name);
        XvfbServer xvfb;
        ASSERT_TRUE(xvfb.start(320, 240, {}, reach));
        EXPECT_EQ(QFileInfo(QStringLiteral("/tmp/.X11-unix/X") + xvfb.display().mid(1)).exists(), hasFile);
    }
}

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
