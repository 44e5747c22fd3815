/*
 * Drives the splash screen's startup decision against a real router, with sign-in and call state
 * held in cubits and the backend steps replaced by lambdas whose answers, delays and call counts
 * each test scripts through the fixture's flags. makeStartup ties a SplashStartup to the page key
 * that sits first on the router stack, so the router must be on the splash before it is called.
 * run awaits the decision inside a coroutine and polls until it ends, and the tests then read the
 * router stack, the navigation counters and the captured log lines. Steps that should stall await
 * a signal that only the fixture's destructor emits.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <memory>

#include "blocs/auth/auth_state.h"
#include "blocs/call/call_state.h"
#include "completion/signal_wait.h"
#include "core/cubit.h"
#include "core/time_cap.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"
#include "router/app_router.h"
#include "router/router_view.h"
#include "router/screen_registry.h"
#include "screens/splash/splash_screen.h"
#include "screens/splash/splash_startup.h"

using testing_support::waitUntil;
using namespace std::chrono_literals;

namespace {

// A backend step that never answers.
QCoro::Task<void> silence(std::shared_ptr<TimeCap::Settled> never) {
    // Suspends until the fixture's destructor emits settled; holding the shared_ptr keeps the
    // signal's sender alive for as long as the coroutine waits.
    co_await nextSignal(never.get(), &TimeCap::Settled::settled);
}

// Builds an incoming call with the uuid "call-42", which the fast-path log line quotes back.
AppCallData callWithStatus(CallStatus status) {
    AppCallData call;
    call.state = QStringLiteral("incoming");
    call.uuid = QStringLiteral("call-42");
    call.callStatus = status;
    return call;
}

// Signed in, and verified unless told otherwise; pass false to reach the e-mail verification
// route.
AuthState signedIn(bool verified = true) {
    AuthState state;
    state.isLoggedIn = true;
    state.isEmailVerified = verified;
    return state;
}

// The splash's world: sign-in and call state, scripted backend steps, the real router.
class SplashTest : public ::testing::Test {
protected:
    // The router asks the auth cubit whether the user is signed in, every stack change is counted,
    // and every log line is kept for logged().
    SplashTest() {
        router.setSignedInQuery([this] { return auth.state().isLoggedIn; });
        QObject::connect(&router, &AppRouter::stackChanged, [this] { ++navigations; });
        LoggerRepository::instance().setSink([this](const QString &line) { log << line; });
    }
    // The sink is reset so later tests do not write into this fixture's list. Emitting settled
    // resumes every stalled step, so none stays suspended once the fixture is gone.
    ~SplashTest() override {
        LoggerRepository::instance().resetSink();
        Q_EMIT never->settled();  // lets the silent steps end
    }

    // Each lambda counts its call before it decides its answer, so a step that stalls is still
    // counted.
    SplashServices services() {
        SplashServices s;
        s.auth = &auth;
        s.call = &call;
        // With validationSignsOut set, the signed-out state is emitted before the task is
        // returned, so the splash sees the session dropped when validation ends.
        s.validateSession = [this]() -> QCoro::Task<void> {
            ++validations;
            if (silentBackend) {
                return silence(never);
            }
            if (validationSignsOut) {
                auth.emit(AuthState{});
            }
            return done();
        };
        s.tryAutoLoginFromSavedCredentials = [this]() -> QCoro::Task<bool> {
            ++silentLogins;
            return silentLoginResult();
        };
        // The uuid argument is ignored; the answer comes only from callFinished.
        s.isCallFinished = [this](QString) -> QCoro::Task<bool> {
            ++callChecks;
            return callCheckResult();
        };
        s.refreshClient = [this]() -> QCoro::Task<void> {
            ++refreshes;
            return done();
        };
        return s;
    }

    static QCoro::Task<void> done() { co_return; }
    // On success the signed-in state is emitted before true is returned, so the auth cubit and the
    // result agree.
    QCoro::Task<bool> silentLoginResult() {
        if (silentBackend) {
            co_await silence(never);
        }
        if (silentLoginSucceeds) {
            auth.emit(signedIn());
        }
        co_return silentLoginSucceeds;
    }
    QCoro::Task<bool> callCheckResult() {
        if (silentBackend) {
            co_await silence(never);
        }
        co_return callFinished;
    }

    // The page key is read from the first stack entry, so the splash must be on the stack when
    // this runs. isMounted then stays true only while that page is still in the router.
    std::shared_ptr<SplashStartup> makeStartup(SplashTiming timing = {}) {
        const quint64 splashKey = router.stack().first().pageKey;
        SplashNavigation navigation;
        navigation.isMounted = [this, splashKey] { return router.contains(splashKey); };
        navigation.replace = [this](const QString &location) {
            ++replaces;
            router.replace(location);
        };
        navigation.push = [this](const QString &location) {
            pushed << location;
            router.push(location);
        };
        return std::make_shared<SplashStartup>(services(), std::move(navigation), timing);
    }

    // Runs the decision to its end (or the test's deadline).
    std::shared_ptr<SplashStartup> run(SplashTiming timing = {}) {
        // The runner lambda captures nothing and takes the startup by value, so its coroutine
        // frame keeps the startup alive for as long as start() is suspended.
        auto startup = makeStartup(timing);
        bool finished = false;
        auto runner = [](std::shared_ptr<SplashStartup> s, bool *flag) -> QCoro::Task<void> {
            co_await s->start();
            *flag = true;
        };
        runner(startup, &finished);
        // EXPECT rather than ASSERT, so the startup is still returned and the caller's checks
        // still run after a timeout.
        EXPECT_TRUE(waitUntil([&] { return finished; }, 30s));
        return startup;
    }

    QStringList stack() const {
        QStringList out;
        for (const RouteState &state : router.stack()) {
            out << state.location;
        }
        return out;
    }

    // Substring match, so a test can look for one part of a longer log line.
    bool logged(const QString &text) const {
        return std::any_of(log.cbegin(), log.cend(), [&](const QString &line) { return line.contains(text); });
    }

    Cubit<AuthState> auth{AuthState{}};
    Cubit<CallState> call{CallState{}};
    AppRouter router;
    std::shared_ptr<TimeCap::Settled> never = std::make_shared<TimeCap::Settled>();
    // Makes every scripted step await never instead of answering.
    bool silentBackend = false;
    bool validationSignsOut = false;
    bool silentLoginSucceeds = false;
    bool callFinished = false;
    // Counters the tests reset between cases; refreshes is checked only in the live-call tests.
    int validations = 0, silentLogins = 0, callChecks = 0, refreshes = 0;
    int replaces = 0, navigations = 0;
    QStringList pushed;
    QStringList log;
};

}  // namespace

// Each case starts from the splash with one stored auth state. The first route is always set by a
// single replace, and any further routes are pushes. For example, "signed in, e-mail unverified"
// replaces to /login and pushes /email-verification, and a signed-out start skips validation and
// goes straight to the silent re-login.
TEST_F(SplashTest, StoredStatesLeadToTheirPagesWithOneNavigation) {
    struct Case {
        const char *name;
        AuthState stored;
        bool validationSignsOut;
        bool silentLoginSucceeds;
        QStringList target;
        int validations;
        int silentLogins;
    };
    const QList<Case> cases = {
        {"signed in and verified", signedIn(), false, false, {"/chats"}, 1, 0},
        {"sign-in no longer valid", signedIn(), true, false, {"/login"}, 1, 1},
        {"sign-in no longer valid, silent re-login works", signedIn(), true, true, {"/chats"}, 1, 1},
        {"signed in, e-mail unverified", signedIn(false), false, false, {"/login", "/email-verification"}, 1, 0},
        {"signed out", AuthState{}, false, false, {"/login"}, 0, 1},
        {"signed out, silent re-login works", AuthState{}, false, true, {"/chats"}, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the splash back on the stack for this case; makeStartup reads its page key.
        router.go("/");
        auth.emit(c.stored);
        validationSignsOut = c.validationSignsOut;
        silentLoginSucceeds = c.silentLoginSucceeds;
        // refreshes and navigations are left as they are, because this test does not check them.
        validations = silentLogins = callChecks = replaces = 0;
        pushed.clear();

        auto startup = run();
        EXPECT_EQ(stack(), c.target);
        EXPECT_EQ(startup->targetRouteStack(), c.target);
        EXPECT_EQ(replaces, 1);
        // Everything after the first route is expected as a push, in order.
        EXPECT_EQ(pushed, c.target.mid(1));
        EXPECT_EQ(validations, c.validations);
        EXPECT_EQ(silentLogins, c.silentLogins);
        // No case has a call, so the call check is never asked.
        EXPECT_EQ(callChecks, 0);
    }
}

// A signed-in user with a connecting call skips validation and the call check, and lands on /chats
// with /call pushed on top.
TEST_F(SplashTest, LiveCallAtStartTakesTheFastPathAndPushesTheCallOnce) {
    auth.emit(signedIn());
    call.emit(call.state().withOngoingCall(callWithStatus(CallStatus::connecting)));
    run();
    EXPECT_EQ(stack(), (QStringList{"/chats", "/call"}));
    EXPECT_EQ(replaces, 1);
    EXPECT_EQ(pushed, QStringList{"/call"});  // the decision's second navigation step does nothing
    EXPECT_EQ(validations, 0);
    EXPECT_EQ(callChecks, 0);
    EXPECT_TRUE(logged("Splash: live-call fast-path engaged (uuid=call-42, status=connecting)"));

    // Once the call is over the client record is fetched again, once.
    testing_support::spin(20ms);
    EXPECT_EQ(refreshes, 0);
    call.emit(call.state().withOngoingCall(callWithStatus(CallStatus::ended)));
    EXPECT_TRUE(waitUntil([&] { return refreshes == 1; }));
    // Clearing the call after it ended does not trigger a second refresh.
    call.emit(call.state().withOngoingCall(std::nullopt));
    testing_support::spin(20ms);
    EXPECT_EQ(refreshes, 1);
}

// The call stays connected, so the deferred refresh waits for its end until the 100ms cap runs
// out, logs the skip and never calls refreshClient.
TEST_F(SplashTest, DeferredRefreshGivesUpAtItsCap) {
    auth.emit(signedIn());
    call.emit(call.state().withOngoingCall(callWithStatus(CallStatus::connected)));
    SplashTiming timing;
    timing.deferredRefreshCap = 100ms;
    run(timing);
    EXPECT_TRUE(waitUntil([&] { return logged("Splash fast-path: deferred getClient timed out (100ms); skipping"); }));
    EXPECT_EQ(refreshes, 0);
}

// The call was live before the decision began, but it is checked because the silent re-login, not
// the stored state, signed the user in.
TEST_F(SplashTest, CallThatGotLiveDuringTheDecisionIsCheckedWithTheBackend) {
    // Signed out at start, so no fast path; the silent re-login signs the user in.
    silentLoginSucceeds = true;
    call.emit(call.state().withOngoingCall(callWithStatus(CallStatus::ringing)));
    run();
    EXPECT_EQ(stack(), (QStringList{"/chats", "/call"}));
    EXPECT_EQ(callChecks, 1);
    EXPECT_TRUE(logged("isCallFinished: false"));

    // Second round: back to the splash, signed out again. silentLoginSucceeds is still true, so
    // the re-login signs in again, and this time the call check reports the call as finished.
    router.go("/");
    callFinished = true;
    replaces = 0;
    pushed.clear();
    auth.emit(AuthState{});
    run();
    EXPECT_EQ(stack(), QStringList{"/chats"});  // the backend says the call is over
    EXPECT_TRUE(pushed.isEmpty());
}

// Every backend step stalls. Each 150ms step cap ends its own wait, and the decision routes on
// whatever state it has at that moment.
TEST_F(SplashTest, SilentBackendStillReachesATargetWithinTheStepCaps) {
    silentBackend = true;
    auth.emit(signedIn());
    validationSignsOut = false;
    SplashTiming timing;
    timing.validationCap = 150ms;
    timing.silentLoginCap = 150ms;
    timing.callCheckCap = 150ms;
    run(timing);
    EXPECT_EQ(stack(), QStringList{"/chats"});
    EXPECT_EQ(replaces, 1);
    EXPECT_FALSE(logged("Splash: startup timed out")) << "the steps' caps, not the overall cap, ended the wait";
    EXPECT_TRUE(logged("Splash: startup session validation timed out (150ms); routing on hydrated state"));

    // Signed out with a stalled re-login and a stalled call check: "/login".
    router.go("/");
    replaces = 0;
    auth.emit(AuthState{});
    // A ringing call with a stalled check is treated as live, but the signed-out route still ends
    // at /login alone.
    call.emit(call.state().withOngoingCall(callWithStatus(CallStatus::ringing)));
    run(timing);
    EXPECT_EQ(stack(), QStringList{"/login"});
    EXPECT_EQ(replaces, 1);
    EXPECT_TRUE(logged("Splash: silent re-auth timed out (150ms); falling through to /login"));
    EXPECT_TRUE(logged("Splash: call status check timed out (150ms); treating the call as live"));
}

// Overall cap 200ms against step caps of 400ms: the overall cap fires first and forces navigation
// to /chats, even though the stored state is unverified.
TEST_F(SplashTest, OverallCapForcesTheStoredTargetAndNavigatesOnlyOnce) {
    silentBackend = true;
    auth.emit(signedIn(false));
    SplashTiming timing;
    timing.overallCap = 200ms;
    timing.validationCap = 400ms;  // each step would finish, but only after the overall cap
    timing.silentLoginCap = 400ms;
    timing.callCheckCap = 400ms;
    run(timing);
    EXPECT_TRUE(logged("Splash: startup timed out (200ms); forcing navigation"));
    EXPECT_EQ(stack(), QStringList{"/chats"});
    // The decision goes on in the background and ends; it does not navigate again.
    testing_support::spin(800ms);
    EXPECT_EQ(replaces, 1);
    EXPECT_TRUE(pushed.isEmpty());
    EXPECT_EQ(stack(), QStringList{"/chats"});
}

// The startup is made while the splash is shown, then the router moves to /settings. When start()
// runs, isMounted is false, so no replace happens and hasNavigated stays false.
TEST_F(SplashTest, SplashThatIsNoLongerShownDoesNotNavigate) {
    auth.emit(signedIn());
    auto startup = makeStartup();
    router.go("/settings");  // something else moved on first
    bool finished = false;
    auto runner = [](std::shared_ptr<SplashStartup> s, bool *flag) -> QCoro::Task<void> {
        co_await s->start();
        *flag = true;
    };
    runner(startup, &finished);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(replaces, 0);
    EXPECT_EQ(stack(), QStringList{"/settings"});
    EXPECT_FALSE(startup->hasNavigated());
}

// Whole seconds and whole minutes get their unit, and 1500ms stays in milliseconds rather than
// becoming a fraction of a second.
TEST(SplashCaps, AreNamedAsTheLogLinesSayThem) {
    EXPECT_EQ(capText(20s), "20s");
    EXPECT_EQ(capText(30min), "30m");
    EXPECT_EQ(capText(1500ms), "1500ms");
}

// Builds the real splash page through the screen registry and the router view. The registered logo
// factory counts how often the splash asks for its logo and sizes it from the width and height
// arguments.
TEST_F(SplashTest, SplashPageReplacesItselfInTheRouterView) {
    auth.emit(signedIn());
    call.emit(call.state().withOngoingCall(callWithStatus(CallStatus::ringing)));
    ScreenRegistry screens;
    int logos = 0;
    screens.registerComponent(ScreenRegistry::appLogo, [&](const QVariantMap &arguments, QWidget *parent) {
        ++logos;
        auto *logo = new QWidget(parent);
        logo->setFixedSize(arguments.value("width").toInt(), arguments.value("height").toInt());
        return logo;
    });
    screens.registerScreen(RoutePaths::root, [&](const RouteState &route) -> QWidget * {
        // Each time the root route is shown, a SplashScreen is built with that route's page key
        // and fresh services.
        return new SplashScreen(router, route.pageKey, services(), SplashTiming{}, &screens);
    });
    RouterView view(router, screens);
    // QPointer clears itself when the splash is deleted, which the check after the posted-event
    // flush relies on.
    QPointer<QWidget> splash = view.currentPage();
    ASSERT_NE(qobject_cast<SplashScreen *>(splash.data()), nullptr);
    EXPECT_EQ(logos, 1);
    ASSERT_TRUE(waitUntil([&] { return router.location() == "/call"; }));
    EXPECT_EQ(stack(), (QStringList{"/chats", "/call"}));
    // The splash leaves through deferred deletion, so posted DeferredDelete events are flushed
    // before checking that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
    EXPECT_EQ(navigations, 2);  // one replace, one push
}
