// The incoming-call alert against a fake notification server on a private session bus,
// with a fake ringtone player whose start the test can hold.
#include "platform/call_alert/desktop_incoming_call_alert.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "data/logger/logger_repository.h"
#include "engine_fixture.h"
#include "event_loop.h"
#include "fake_notification_server.h"
#include "localization/translations.h"
#include "platform/call_alert/gst_ringtone_player.h"
#include "platform/notifications/local_notification_manager.h"
#include "private_session_bus.h"
#include "utils/assets.h"

namespace {

using namespace std::chrono_literals;
using calls_test::Gate;
using testing_support::waitUntil;

// What the fake players did, shared by every player the alert makes.
struct PlayerLog {
    // Counts only the starts that got past the gate without throwing.
    int started = 0;
    // Counts every stop call, including stops on a player whose start never completed.
    int stopped = 0;
    int playing = 0;  // players started and not stopped
    Gate startGate;   // holds every start while closed
    // When set, every start throws after the gate opens, so `started` and `playing` stay
    // unchanged.
    bool failStart = false;
};

// Every player that makePlayer builds writes to the same PlayerLog, so the totals cover every
// ringtone the alert starts or replaces.
class FakeRingtonePlayer : public RingtonePlayer {
public:
    explicit FakeRingtonePlayer(PlayerLog &log) : log_(log) {}
    QCoro::Task<void> start(QString) override {
        // While the gate is closed the start stays pending. The tests use this to dismiss, or show
        // a second alert, before the ringtone is actually playing.
        co_await log_.startGate.pass();
        if (log_.failStart) {
            throw std::runtime_error("no audio output");
        }
        ++log_.started;
        ++log_.playing;
        playing_ = true;
    }
    // `playing` drops only if this player's own start completed. A stop that arrives while the
    // start waits at the gate leaves `playing` as it is, and the later start raises it to 1 unless
    // the alert stops that player again.
    QCoro::Task<void> stop() override {
        ++log_.stopped;
        if (playing_) {
            playing_ = false;
            --log_.playing;
        }
        co_return;
    }

private:
    PlayerLog &log_;
    bool playing_ = false;
};

// Records the uuid of each call whose dialog is shown and counts dismissals, so the tests can
// check that the alert drives the dialog.
class FakePresenter : public IncomingCallDialogPresenter {
public:
    QStringList shown;
    int dismissed = 0;
    void showIncomingCallDialog(const AppCallData &call) override { shown << call.uuid; }
    void dismissIncomingCallDialog() override { ++dismissed; }
};

class IncomingCallAlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        ASSERT_TRUE(iconFolder.isValid());
        FallbackTranslations::preload();
        LoggerRepository::instance().setSink([this](const QString &line) { logged << line; });
        // The fake server gets its own connection on the private bus, separate from the "client"
        // connection the notification manager uses. Notifications therefore travel over D-Bus as
        // they would in a real session.
        serverBus = std::make_unique<QDBusConnection>(bus.connect(QStringLiteral("notification-server")));
        ASSERT_TRUE(server.registerOn(*serverBus));
        const QString folder = iconFolder.path();
        // Icons are written to the temporary folder, so nothing lands outside the test's own
        // directory.
        notifications = std::make_unique<LocalNotificationManager>(
            LoggerRepository::instance(), LocalNotificationManager::Hooks{}, bus.connect(QStringLiteral("client")),
            [folder] { return folder; });

        // Each hook points at fixture state. Focusing bumps `focused`, players are fakes sharing
        // `players`, notifications go through the manager to the fake server, and ringingCall
        // answers with `ringing`, which starts as call c-1.
        DesktopIncomingCallAlert::Services s;
        s.focusWindow = [this] { ++focused; };
        s.makePlayer = [this] { return std::make_unique<FakeRingtonePlayer>(players); };
        s.ringtoneFile = QStringLiteral("ringtone.ogg");
        s.showNotification = [this](QString id, QString name) {
            return notifications->showIncomingCallNotification(std::move(id), std::move(name));
        };
        s.cancelNotification = [this] { return notifications->cancelNotification(); };
        s.ringingCall = [this]() -> std::optional<AppCallData> { return ringing; };
        s.warn = [this](const QString &line) { logged << line; };
        alert = std::make_unique<DesktopIncomingCallAlert>(std::move(s));
        alert->setDialogPresenter(&presenter);
        // Each `settled` signal is counted, and settles() waits on that count.
        QObject::connect(alert.get(), &DesktopIncomingCallAlert::settled, [this] { ++settled; });
    }
    void TearDown() override {
        // The alert is destroyed before the sink is reset, so anything it logs while going away
        // still lands in `logged`.
        alert.reset();
        LoggerRepository::instance().resetSink();
    }

    // Waits until `count` more alerts or dismissals than already awaited have settled.
    bool settles(int count = 1) {
        // `awaited` accumulates across calls. For example, after two settles() it is 2, and a
        // following settles(2) waits until `settled` reaches 4.
        awaited += count;
        // Returns false if the count is not reached within 5 s, which lets the caller fail with
        // ASSERT_TRUE instead of hanging.
        return waitUntil([&] { return settled >= awaited; }, 5s);
    }
    int shownNotifications() const { return static_cast<int>(server.shown().size()); }
    bool loggedLine(const QString &fragment) const {
        return std::any_of(logged.cbegin(), logged.cend(), [&](const QString &l) { return l.contains(fragment); });
    }

    PrivateSessionBus bus;
    QTemporaryDir iconFolder;
    std::unique_ptr<QDBusConnection> serverBus;
    FakeNotificationServer server;
    std::unique_ptr<LocalNotificationManager> notifications;
    PlayerLog players;
    FakePresenter presenter;
    std::optional<AppCallData> ringing = calls_test::callRecord(QStringLiteral("c-1"));
    std::unique_ptr<DesktopIncomingCallAlert> alert;
    int focused = 0;
    int settled = 0;
    int awaited = 0;
    QStringList logged;
};

TEST_F(IncomingCallAlertTest, RingingRaisesTheWindowLoopsTheRingtonePostsTheNotificationAndShowsTheDialog) {
    alert->show(QStringLiteral("c-1"), QStringLiteral("Agnes Agent"));
    ASSERT_TRUE(settles());
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(players.playing, 1);
    ASSERT_EQ(shownNotifications(), 1);
    // Exactly one notification is shown at this point, so the first entry is the call
    // notification.
    const FakeNotificationServer::Posted posted = *server.shown().cbegin();
    EXPECT_TRUE(posted.body.contains(QStringLiteral("Agnes Agent")) ||
                posted.summary.contains(QStringLiteral("Agnes Agent")));
    // Only the click on the notification itself: no accept or decline buttons.
    EXPECT_LE(posted.actions.size(), 2);
    EXPECT_EQ(presenter.shown, QStringList{QStringLiteral("c-1")});

    // A dismiss must undo all three effects of show: the ringtone stops, the notification is
    // withdrawn from the server and the dialog is dismissed once.
    alert->dismiss();
    ASSERT_TRUE(settles());
    EXPECT_EQ(players.playing, 0);
    EXPECT_EQ(shownNotifications(), 0);
    EXPECT_EQ(presenter.dismissed, 1);
}

TEST_F(IncomingCallAlertTest, ASecondAlertReplacesTheRingtoneOfTheFirst) {
    alert->show(QStringLiteral("c-1"), QStringLiteral("Agnes"));
    ASSERT_TRUE(settles());
    alert->show(QStringLiteral("c-2"), QStringLiteral("Bert"));
    ASSERT_TRUE(settles());
    EXPECT_EQ(players.started, 2);
    EXPECT_EQ(players.playing, 1);
    EXPECT_EQ(shownNotifications(), 1);  // the call notification is replaced in place
}

TEST_F(IncomingCallAlertTest, ARingtoneThatStartsAfterTheCallLeftRingingIsStoppedAndNothingIsPosted) {
    // With the gate closed, the ringtone's start hangs, while the alert already counts as ringing.
    players.startGate.closed = true;
    alert->show(QStringLiteral("c-1"), QStringLiteral("Agnes"));
    ASSERT_TRUE(waitUntil([&] { return alert->isRinging(); }, 5s));
    alert->dismiss();
    // The first settle belongs to the dismiss, and the second, once the gate opens, to the held
    // show. The expected counts then mean the alert stopped the player whose start landed late,
    // and Notify was never called at all.
    ASSERT_TRUE(settles());
    players.startGate.open();  // the start lands late
    ASSERT_TRUE(settles());
    EXPECT_EQ(players.started, 1);
    EXPECT_EQ(players.playing, 0);
    EXPECT_EQ(shownNotifications(), 0);
    EXPECT_TRUE(server.notifyCalls().isEmpty());
}

TEST_F(IncomingCallAlertTest, ALateStartOfAnOldAlertLeavesTheNewerAlertRinging) {
    // Both alerts' starts are held, so the first alert's start completes only after the second
    // alert has replaced it.
    players.startGate.closed = true;
    alert->show(QStringLiteral("c-1"), QStringLiteral("Agnes"));
    ASSERT_TRUE(waitUntil([&] { return alert->isRinging(); }, 5s));
    alert->show(QStringLiteral("c-2"), QStringLiteral("Bert"));
    players.startGate.open();  // both starts complete now
    // Both shows settle. Only one player may remain playing, and the one notification must name
    // the second caller.
    ASSERT_TRUE(settles(2));
    EXPECT_EQ(players.started, 2);
    EXPECT_EQ(players.playing, 1);
    EXPECT_TRUE(alert->isRinging());
    ASSERT_EQ(shownNotifications(), 1);
    EXPECT_TRUE(server.shown().cbegin()->body.contains(QStringLiteral("Bert")) ||
                server.shown().cbegin()->summary.contains(QStringLiteral("Bert")));
}

TEST_F(IncomingCallAlertTest, AnUnplayableRingtoneIsLoggedAndTheNotificationIsStillPosted) {
    // Every start throws, yet the alert must log the failure with the exact prefix below, report
    // that it is not ringing and still post the notification.
    players.failStart = true;
    alert->show(QStringLiteral("c-1"), QStringLiteral("Agnes"));
    ASSERT_TRUE(settles());
    EXPECT_TRUE(loggedLine(QStringLiteral("[CallNotifier] Failed to play ringtone: no audio output")));
    EXPECT_FALSE(alert->isRinging());
    EXPECT_EQ(shownNotifications(), 1);
}

TEST_F(IncomingCallAlertTest, WithoutANotificationServerTheRingtoneStillRingsUntilDismissed) {
    // Dropping the well-known name leaves the client with no notification service; the ringtone
    // must still start and stop regardless.
    serverBus->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    alert->show(QStringLiteral("c-1"), QStringLiteral("Agnes"));
    ASSERT_TRUE(settles());
    EXPECT_EQ(players.playing, 1);
    alert->dismiss();
    ASSERT_TRUE(settles());
    EXPECT_EQ(players.playing, 0);
}

}  // namespace

namespace {

// The real player on the bundled ringtone: it starts (on the default output, or GStreamer's
// fallback sink where the machine has no audio), loops, and a missing file is an error.
TEST(GstRingtonePlayerTest, PlaysTheBundledRingtoneAndRefusesAMissingFile) {
    QStringList warnings;
    // Every warning the player reports is collected, and the test fails if any arrive.
    GstRingtonePlayer player([&](const QString &line) { warnings << line; });
    // A file that does not exist must surface as std::runtime_error from start rather than as a
    // warning.
    EXPECT_THROW(testing_support::await(player.start(QStringLiteral("/nonexistent/ringtone.ogg"))), std::runtime_error);
    testing_support::await(player.start(Assets::path(QStringLiteral("assets/ringtone.ogg"))));
    // Spinning for 300 ms lets the pipeline play and loop, so any warning it raises asynchronously
    // is collected before the check.
    testing_support::spin(std::chrono::milliseconds(300));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    testing_support::await(player.stop());
}

}  // namespace
