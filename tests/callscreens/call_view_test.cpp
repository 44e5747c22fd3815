// The call page per status, its controls, the routing between "/call" and "/chats", and
// the call timer, over a real call engine and call state with fakes behind them.
#include "screens/call/call_desktop_view.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTimeZone>
#include <QToolButton>

#include "engine_fixture.h"
#include "localization/translations.h"
#include "screens/call/call_in_app_routing.h"
#include "screens/call/call_panels.h"
#include "ui/call/call_action_button.h"
#include "ui/call/call_duration_counter.h"

namespace {

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

// The call record is built with one status, as "c-1" unless given another uuid.
AppCallData callWith(CallStatus status, const QString &uuid = QStringLiteral("c-1")) {
    return calls_test::callRecord(uuid).withCallStatus(status);
}

class CallViewTest : public calls_test::EngineTest {
protected:
    void SetUp() override {
        FallbackTranslations::preload();
        EngineTest::SetUp();
        path = QStringLiteral("/call");
        CallDesktopView::Services services;
        services.calls = calls.get();
        services.engine = engine.get();
        // Navigation reads and writes `path`, so each test sees where the view sent the client.
        services.navigation = CallNavigation{[this] { return path; }, [this](const QString &to) { path = to; }};
        view = std::make_unique<CallDesktopView>(services);
        view->resize(900, 640);
    }
    void TearDown() override {
        view.reset();
        EngineTest::TearDown();
    }
    // std::nullopt removes the ongoing call. `change` runs after the status is set, so it can
    // adjust any other field. refreshNow applies the new state at once.
    void setStatus(std::optional<CallStatus> status, std::function<void(CallState &)> change = {}) {
        CallState state = calls->state();
        state.ongoingCall = status ? std::optional(callWith(*status)) : std::nullopt;
        if (change) {
            change(state);
        }
        calls->emit(state);
        view->refreshNow();
    }

    std::unique_ptr<CallDesktopView> view;
};

TEST_F(CallViewTest, ShowsOnePanelPerStatusOfTheCall) {
    struct Case {
        const char *name;
        std::optional<CallStatus> status;
        std::function<QWidget *()> panel;
    };
    // Disconnecting still shows the connected panel, so the hang-up happens where the call was.
    const Case cases[] = {
        {"no call", std::nullopt, [&] { return static_cast<QWidget *>(view->placeholder()); }},
        {"ringing", CallStatus::ringing, [&] { return static_cast<QWidget *>(view->ringingPanel()); }},
        {"connecting", CallStatus::connecting, [&] { return static_cast<QWidget *>(view->connectingPanel()); }},
        {"connected", CallStatus::connected, [&] { return static_cast<QWidget *>(view->connectedPanel()); }},
        {"disconnecting", CallStatus::disconnecting, [&] { return static_cast<QWidget *>(view->connectedPanel()); }},
    };
    for (const Case &c : cases) {
        setStatus(c.status);
        EXPECT_EQ(view->currentPanel(), c.panel()) << c.name;
    }
    // Ended has no fixed panel here: the check only requires that it is neither the connected nor
    // the ringing panel.
    setStatus(CallStatus::ended);
    EXPECT_FALSE(view->currentPanel() == view->connectedPanel() || view->currentPanel() == view->ringingPanel());
}

TEST_F(CallViewTest, TheConnectedPanelFollowsMuteShareAndHangingUp) {
    ConnectedPanel *panel = view->connectedPanel();
    setStatus(CallStatus::connected, [](CallState &s) { s.muted = true; });
    EXPECT_EQ(panel->muteButton()->text(), FallbackTranslations::translate(QStringLiteral("unmute")));
    EXPECT_EQ(panel->statusLabel()->text(), FallbackTranslations::translate(QStringLiteral("callInProgress")));
    EXPECT_FALSE(panel->shareButton()->isLoading());

    setStatus(CallStatus::disconnecting, [](CallState &s) { s.isScreenSharingLoading = true; });
    EXPECT_EQ(panel->statusLabel()->text(), FallbackTranslations::translate(QStringLiteral("hangingUp")));
    EXPECT_TRUE(panel->shareButton()->isLoading());
    // A loading share button takes no clicks.
    int clicks = 0;
    QObject::connect(panel, &ConnectedPanel::shareClicked, [&] { ++clicks; });
    // The view is shown because a mouse click is only hit-tested against a visible widget.
    view->show();
    panel->shareButton()->click();
    EXPECT_EQ(clicks, 1);  // click() bypasses the hit test: the hit test is what guards
    QTest::mouseClick(panel->shareButton(), Qt::LeftButton, {}, QPoint(panel->shareButton()->width() / 2, 30));
    EXPECT_EQ(clicks, 1);
}

TEST_F(CallViewTest, EndAndDeclineLeaveForTheChatsAndBackKeepsTheCallWithoutPullingBack) {
    connect();
    view->refreshNow();
    view->connectedPanel()->endButton()->click();
    EXPECT_EQ(path, QStringLiteral("/chats"));
    // After ending, the engine may rest in ended or go straight to idle, so either phase is
    // accepted.
    EXPECT_TRUE(settleIn(Phase::ended) || settleIn(Phase::idle));

    // `path` is reset each time so the next navigation to "/chats" is observable.
    path = QStringLiteral("/call");
    ring(QStringLiteral("c-2"));
    view->refreshNow();
    view->ringingPanel()->declineButton()->click();
    EXPECT_EQ(path, QStringLiteral("/chats"));
    EXPECT_TRUE(settleIn(Phase::idle));

    path = QStringLiteral("/call");
    setStatus(CallStatus::connected);
    view->connectedPanel()->findChild<QToolButton *>(QStringLiteral("callBackToDashboard"))->click();
    EXPECT_EQ(path, QStringLiteral("/chats"));
    // Going back to the dashboard keeps the call but clears showCallScreen, so the routing watcher
    // won't pull the client back.
    EXPECT_FALSE(calls->state().showCallScreen);
}

class CallRoutingTest : public CallViewTest {
protected:
    void SetUp() override {
        CallViewTest::SetUp();
        CallInAppRouting::Services services;
        services.calls = calls.get();
        services.isSignedIn = [this] { return loggedIn; };
        services.isCallFinished = [this](QString) -> QCoro::Task<bool> { co_return finished; };
        services.navigation = CallNavigation{[this] { return path; }, [this](const QString &to) { path = to; }};
        // As the router's: nothing when "/call" is already shown.
        services.bringCallForward = [this]() -> QCoro::Task<void> {
            if (path != u"/call") {
                ++broughtForward;
                path = QStringLiteral("/call");
            }
            co_return;
        };
        routing = std::make_unique<CallInAppRouting>(services);
        QObject::connect(routing.get(), &CallInAppRouting::handled, [this] { ++handled; });
        // Every state change is counted, including those the watcher emits itself. emitState waits
        // until handled catches up with this count.
        QObject::connect(calls.get(), &CubitBase::stateChanged, [this] { ++changes; });
    }
    void TearDown() override {
        routing.reset();
        CallViewTest::TearDown();
    }
    // Emits a changed state (the mute flag flips each time) and waits until the watcher has
    // acted on it and on whatever it emitted itself: one navigation per state.
    void emitState(std::optional<CallStatus> status, bool showCallScreen) {
        setStatus(status, [&](CallState &s) {
            s.showCallScreen = showCallScreen;
            // Flipping mute makes each emitted state differ, even when two calls repeat the same
            // status and flag.
            s.muted = !s.muted;
        });
        ASSERT_TRUE(waitUntil([&] { return handled == changes; })) << handled << " of " << changes << " handled";
    }

    std::unique_ptr<CallInAppRouting> routing;
    bool finished = false;
    int broughtForward = 0;
    int handled = 0;
    int changes = 0;  // states the watcher has seen
};

// A ringing call seen from "/chats" brings "/call" forward once and sets showCallScreen.
TEST_F(CallRoutingTest, ARingingCallBringsTheCallScreenForwardUnlessTheBackendSaysItIsOver) {
    path = QStringLiteral("/chats");
    emitState(CallStatus::ringing, false);
    EXPECT_EQ(broughtForward, 1);
    EXPECT_EQ(path, QStringLiteral("/call"));
    EXPECT_TRUE(calls->state().showCallScreen);

    path = QStringLiteral("/chats");
    // With the backend reporting the call finished, the second ring neither navigates nor counts,
    // so broughtForward stays at 1.
    finished = true;
    emitState(CallStatus::ringing, true);
    EXPECT_EQ(broughtForward, 1);
    EXPECT_EQ(path, QStringLiteral("/chats"));
}

TEST_F(CallRoutingTest, AClientWhoLeftAConnectedCallIsNotPulledBackAndTheFlagReturnsWhenTheCallEnds) {
    path = QStringLiteral("/chats");
    emitState(CallStatus::connected, false);  // back to the dashboard; then a mute changes the state
    emitState(CallStatus::connected, false);
    EXPECT_EQ(broughtForward, 0);
    EXPECT_EQ(path, QStringLiteral("/chats"));

    // The call ending restores showCallScreen to true without moving the client off "/chats".
    emitState(CallStatus::ended, false);
    EXPECT_TRUE(calls->state().showCallScreen);
    EXPECT_EQ(path, QStringLiteral("/chats"));
}

TEST_F(CallRoutingTest, TheEndOfTheCallOnTheCallScreenGoesToTheChats) {
    // Ended, rejected and no call at all each leave "/call" for "/chats" while signed in.
    for (const std::optional<CallStatus> &status :
         {std::optional(CallStatus::ended), std::optional(CallStatus::rejected), std::optional<CallStatus>()}) {
        path = QStringLiteral("/call");
        emitState(status, true);
        EXPECT_EQ(path, QStringLiteral("/chats"));
    }
    loggedIn = false;  // signed out: the router's own redirects decide
    path = QStringLiteral("/call");
    emitState(std::nullopt, true);
    EXPECT_EQ(path, QStringLiteral("/call"));
}

TEST(CallDurationCounterTest, CountsWhileConnectedFreezesWhileHangingUpAndHidesOtherwise) {
    // The fixed start time and injected clock make elapsed time depend only on the addSecs steps.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1000000, Qt::UTC);
    CallDurationCounter counter(nullptr, [&] { return now; });
    counter.setCallStatus(CallStatus::connecting);
    EXPECT_TRUE(counter.isHidden());
    counter.setCallStatus(CallStatus::disconnecting);  // never connected: nothing to show
    EXPECT_TRUE(counter.isHidden());

    counter.setCallStatus(CallStatus::connected);
    now = now.addSecs(75);
    EXPECT_FALSE(counter.isHidden());
    EXPECT_EQ(counter.text(), QStringLiteral("01:15"));
    counter.setCallStatus(CallStatus::disconnecting);
    now = now.addSecs(30);
    EXPECT_EQ(counter.text(), QStringLiteral("01:15"));  // frozen
    EXPECT_FALSE(counter.isLive());
    // From connected at t, +75 s gives 01:15. Hanging up freezes it through the next +30 s.
    // Reconnecting shows 75 + 30 = 105 s = 01:45, counted from the first connect.
    counter.setCallStatus(CallStatus::connected);  // back from hanging up: counts on from the first start
    EXPECT_EQ(counter.text(), QStringLiteral("01:45"));
    counter.setCallStatus(CallStatus::ended);
    EXPECT_TRUE(counter.isHidden());
    // Ending both hides the counter and resets its elapsed seconds to zero.
    EXPECT_EQ(counter.elapsedSeconds(), 0);
}

TEST(CallDurationCounterTest, FormatsTheTimeAndItsSpokenLabel) {
    struct Case {
        qint64 seconds;
        const char *text;
        const char *label;
    };
    // Hours appear only from 3600 s on. 3661 s = 1 h 1 min 1 s, and 7322 s = 2×3600 + 2×60 + 2
    // takes plural units in the spoken label.
    const Case cases[] = {
        {0, "00:00", "Call duration 0 seconds"},
        {61, "01:01", "Call duration 1 minute 1 second"},
        {3661, "01:01:01", "Call duration 1 hour 1 minute 1 second"},
        {7322, "02:02:02", "Call duration 2 hours 2 minutes 2 seconds"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CallDurationCounter::formatElapsed(c.seconds), QLatin1String(c.text)) << c.seconds;
        EXPECT_EQ(CallDurationCounter::accessibilityLabel(c.seconds), QLatin1String(c.label)) << c.seconds;
    }
}

}  // namespace
