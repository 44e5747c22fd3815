// The signed-in layout over test state holders: its start-up steps, the sidebar, the
// live-call bar, the header and the permission prompts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <stdexcept>

#include "engine/debug_print.h"
#include "event_loop.h"
#include "layouts/active_call_bar.h"
#include "layouts/desktop_header.h"
#include "layouts/desktop_layout.h"
#include "layouts/desktop_session_bootstrap.h"
#include "layouts/desktop_sidebar.h"
#include "localization/localizations.h"
#include "localization/translations.h"
#include "router/app_router.h"
#include "themes/theme_manager.h"
#include "utils/assets.h"

namespace {

using testing_support::spin;
using testing_support::waitUntil;

// Builds an incoming call with a fixed uuid and the given status. Passing std::nullopt as
// callerName gives a call with no caller name, which the call bar is expected to show as "Unknown"
// and the sidebar card as "Caller".
AppCallData call(CallStatus status, std::optional<QString> callerName = QStringLiteral("Ada Agent")) {
    AppCallData data;
    data.state = QStringLiteral("incoming");
    data.uuid = QStringLiteral("call-1");
    data.callStatus = status;
    data.caller_name = std::move(callerName);
    return data;
}

// Permission answers of a test machine, with what was asked.
struct FakePermissions {
    // What the microphone check answers. A request overwrites it with grantOnRequest, so a denied
    // request also takes back an earlier grant.
    bool granted = false;
    bool grantOnRequest = false;
    bool dialogShown = true;  // most tests are past the first run
    // When set, the first-run flag query throws instead of answering, standing for a channel that
    // cannot be reached.
    bool failing = false;
    // Counts calls to the mark coroutine, so tests can check that the first-run flag is written
    // exactly once across layouts.
    int marks = 0;
    // Counts microphone requests, so tests can check that repeated clicks or key presses ask only
    // once.
    int requests = 0;

    // Wraps four coroutines in the port's positional order: grant check, microphone request,
    // first-run flag query and flag mark. Each lambda captures this, so the fake must outlive
    // every layout holding the port. The fixture keeps it as a member declared before the layout,
    // which TearDown resets first.
    PermissionsPort port() {
        return PermissionsPort{
            [this]() -> QCoro::Task<bool> { co_return granted; },
            [this]() -> QCoro::Task<bool> {
                ++requests;
                // The request stores its outcome in granted, so a later check by the banner sees
                // what the request decided.
                granted = grantOnRequest;
                co_return granted;
            },
            [this]() -> QCoro::Task<bool> {
                if (failing) {
                    // The throw happens inside the coroutine, so it reaches whoever awaits the
                    // query, not the caller of port().
                    throw std::runtime_error("channel down");
                }
                co_return dialogShown;
            },
            [this]() -> QCoro::Task<void> {
                ++marks;
                // Marking also sets dialogShown, so a second layout built in the same test reads
                // the flag as set, as the first-run test expects.
                dialogShown = true;
                co_return;
            },
        };
    }
};

class DesktopLayoutTest : public ::testing::Test {
protected:
    // Runs before any widget is built. The router's signed-in query reads the auth cubit's current
    // state on every call, so signIn() and signOut() change routing without touching the router.
    // Every debug print line is collected in printed for the failure test.
    void SetUp() override {
        Assets::setRoot(QStringLiteral(VELMORA_SOURCE_ASSETS_DIR));
        FallbackTranslations::preload();
        router.setSignedInQuery([this] { return auth.state().isLoggedIn; });
        DebugPrint::setSink([this](const QString &line) { printed << line; });
    }
    void TearDown() override {
        // The layout is reset explicitly while the router, cubits and fakes it points into are
        // still alive. The sink is cleared afterwards, so the global printer no longer refers to
        // this fixture's list.
        layout.reset();
        DebugPrint::setSink({});
    }

    // Four start-up steps, in the order the session steps take them; each one only counts its
    // call. The second step counts before it throws, so a failed run still shows one device
    // update. With failDeviceUpdate set, the test expects the fourth step, the token resync, not
    // to run.
    DesktopSessionSteps::Steps countingSteps() {
        return DesktopSessionSteps::Steps{
            [this]() -> QCoro::Task<void> {
                ++activations;
                co_return;
            },
            [this]() -> QCoro::Task<void> {
                ++deviceUpdates;
                if (failDeviceUpdate) {
                    throw std::runtime_error("backend down");
                }
                co_return;
            },
            [this]() -> QCoro::Task<void> {
                ++localeSyncs;
                co_return;
            },
            [this]() -> QCoro::Task<void> {
                ++resyncs;
                co_return;
            },
        };
    }

    // Wires the fixture's router, cubits and fakes into a new layout, then sizes and shows it so
    // that isVisible() checks on its children mean something. Assigning to layout destroys any
    // earlier layout, which the first-run test relies on when it builds twice.
    DesktopLayout &build() {
        DesktopLayoutServices services;
        services.router = &router;
        services.auth = &auth;
        services.chat = &chat;
        services.call = &calls;
        services.sessionSteps = countingSteps();
        services.permissions = permissions.port();
        layout = std::make_unique<DesktopLayout>(new QWidget, services);
        layout->resize(1100, 720);
        layout->show();
        return *layout;
    }

    // Emits a signed-in state built from the current one. Calling it again while already signed in
    // gives another signed-in state of the same session, which must not rerun the start steps.
    void signIn(const QString &name = QStringLiteral("Ada Client")) {
        auth.emit(auth.state().with([&](AuthState &s) {
            s.isLoggedIn = true;
            s.clientName = name;
        }));
    }
    // Clears only isLoggedIn; the client name stays in the state.
    void signOut() {
        auth.emit(auth.state().with([](AuthState &s) { s.isLoggedIn = false; }));
    }
    // Replaces only the ongoing call; std::nullopt clears it.
    void setCall(std::optional<AppCallData> data) { calls.emit(calls.state().withOngoingCall(std::move(data))); }
    // Lets queued refreshes and coroutines run.
    static void settle() { spin(std::chrono::milliseconds(30)); }

    AppRouter router;
    Cubit<AuthState> auth{AuthState{}};
    Cubit<ChatState> chat{ChatState{}};
    Cubit<CallState> calls{CallState{}};
    FakePermissions permissions;
    std::unique_ptr<DesktopLayout> layout;
    // Counters for the four start steps, in their run order.
    int activations = 0, deviceUpdates = 0, localeSyncs = 0, resyncs = 0;
    bool failDeviceUpdate = false;
    // Lines captured from DebugPrint by the sink installed in SetUp.
    QStringList printed;
};

// A layout built while signed out runs no step. The first sign-in runs each step once, and a
// renamed signed-in state runs nothing. After a sign-out, signing in again runs them all a second
// time. So the steps follow the change from signed out to signed in, not every auth emission.
TEST_F(DesktopLayoutTest, StartStepsRunOncePerSignInAndNeverWhileSignedOut) {
    build();
    settle();
    EXPECT_EQ(activations + deviceUpdates + localeSyncs + resyncs, 0);

    signIn();
    // Waits on the last step; once resyncs is 1, the three steps before it have run.
    ASSERT_TRUE(waitUntil([this] { return resyncs == 1; }));
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(deviceUpdates, 1);
    EXPECT_EQ(localeSyncs, 1);

    signIn(QStringLiteral("Renamed"));  // another signed-in state of the same session
    settle();
    EXPECT_EQ(activations, 1);

    // Signing out runs nothing itself, but it makes the next sign-in count as a new session.
    signOut();
    settle();
    EXPECT_EQ(activations, 1);
    signIn();
    ASSERT_TRUE(waitUntil([this] { return resyncs == 2; }));
    EXPECT_EQ(activations, 2);
}

// Building while already signed in starts the steps with no auth emission. With the second step
// throwing, runFinished reports false. The third step still runs, the fourth does not, the error
// is printed with a fixed prefix, and the layout stays enabled.
TEST_F(DesktopLayoutTest, LayoutOpenedSignedInStartsAtOnceAndAFailingStepSkipsTheTokenResync) {
    failDeviceUpdate = true;
    signIn();
    build();
    // The spy is attached only after build(); the test relies on the run not finishing inside
    // build() but only once waitUntil spins the event loop.
    QSignalSpy finished(layout->sessionSteps(), &DesktopSessionSteps::runFinished);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    // The first emission's first argument is the run's success flag.
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(localeSyncs, 1);
    EXPECT_EQ(resyncs, 0);
    ASSERT_TRUE(waitUntil([this] { return !printed.isEmpty(); }));
    EXPECT_TRUE(printed.first().startsWith(QStringLiteral("DesktopLayout: bootstrap failed: ")));
    EXPECT_TRUE(layout->isEnabled());
}

// One route path, the sidebar index it should select, and whether it counts as the settings page.
struct SelectionCase {
    const char *name;
    const char *path;
    int index;
    bool onSettings;
};

class SelectionTest : public ::testing::TestWithParam<SelectionCase> {};

// Both functions are static, so the mapping is checked on paths alone, without a layout.
TEST_P(SelectionTest, PathSelectsItsSidebarEntries) {
    const SelectionCase &c = GetParam();
    EXPECT_EQ(DesktopLayout::selectedIndexFor(QLatin1String(c.path)), c.index);
    EXPECT_EQ(DesktopLayout::isOnSettings(QLatin1String(c.path)), c.onSettings);
}

// "/settings" also selects Chats, a path below "/call" still selects Call, and
// "/developer-options" falls back to index 0 without counting as settings.
INSTANTIATE_TEST_SUITE_P(Cases, SelectionTest,
                         ::testing::Values(SelectionCase{"Chats", "/chats", 0, false},
                                           SelectionCase{"SettingsAlsoSelectsChats", "/settings", 0, true},
                                           SelectionCase{"Call", "/call", 1, false},
                                           SelectionCase{"BelowCall", "/call/details", 1, false},
                                           SelectionCase{"DeveloperOptions", "/developer-options", 0, false}),
                         [](const ::testing::TestParamInfo<SelectionCase> &param) {
                             // The case name becomes the test's name suffix, so each name must be
                             // unique and made only of letters, digits and underscores.
                             return std::string(param.param.name);
                         });

// The call is stacked on "/chats", so going back to the chats finds the same page.
TEST_F(DesktopLayoutTest, SidebarFollowsTheRouterAndKeepsTheChatsPageUnderTheCall) {
    // The call is set before build(), so the sidebar shows its call entry from the start.
    signIn();
    setCall(call(CallStatus::connected));
    build();
    settle();
    DesktopSidebar &sidebar = *layout->sidebar();

    // Settings is reached through the router, not a click, so selection must follow the router's
    // location: Chats and Settings are both selected.
    router.go(RoutePaths::settings);
    EXPECT_TRUE(sidebar.chatsItem()->isSelected());
    EXPECT_TRUE(sidebar.settingsItem()->isSelected());

    // Clicking the call entry pushes "/call" on top of "/chats" instead of replacing it. The
    // bottom page's key is saved to prove later that it stays the same page.
    QTest::mouseClick(sidebar.callItem(), Qt::LeftButton);
    EXPECT_EQ(router.location(), RoutePaths::call);
    EXPECT_TRUE(sidebar.callItem()->isSelected());
    EXPECT_FALSE(sidebar.chatsItem()->isSelected());
    ASSERT_EQ(router.stack().size(), 2);
    EXPECT_EQ(router.stack().first().location, RoutePaths::chats);
    const quint64 chatsPage = router.stack().first().pageKey;

    // Going back to Chats pops to the existing page (one entry, same key). Opening the call again
    // keeps that page underneath.
    QTest::mouseClick(sidebar.chatsItem(), Qt::LeftButton);
    EXPECT_EQ(router.location(), RoutePaths::chats);
    ASSERT_EQ(router.stack().size(), 1);
    EXPECT_EQ(router.stack().first().pageKey, chatsPage);
    QTest::mouseClick(sidebar.callItem(), Qt::LeftButton);
    EXPECT_EQ(router.stack().first().pageKey, chatsPage);
    QTest::mouseClick(sidebar.settingsItem(), Qt::LeftButton);
    EXPECT_EQ(router.location(), RoutePaths::settings);
    // The call bar is clickable too, and from settings it routes to the call page.
    QTest::mouseClick(layout->callBar(), Qt::LeftButton);
    EXPECT_EQ(router.location(), RoutePaths::call);
}

// One ongoing-call state and what the layout should show for it. colour and label are checked only
// when the bar is expected to be visible.
struct CallCase {
    const char *name;
    std::optional<AppCallData> call;
    bool barVisible;
    QColor colour;
    const char *label;
    bool sidebarCall;
    bool inCallCard;  // "In Call" is said only of a connected call
};

class CallBarTest : public DesktopLayoutTest, public ::testing::WithParamInterface<CallCase> {};

// The layout is built before the call is set, so these cases test updates from call-state
// emissions, not the initial state.
TEST_P(CallBarTest, BarAndSidebarFollowTheOngoingCall) {
    const CallCase &c = GetParam();
    signIn();
    build();
    setCall(c.call);
    settle();
    EXPECT_EQ(layout->callBar()->isVisible(), c.barVisible);
    // background() and label() are checked only for visible bars; hidden cases carry empty
    // placeholders.
    if (c.barVisible) {
        EXPECT_EQ(layout->callBar()->background(), c.colour);
        EXPECT_EQ(layout->callBar()->label(), QString::fromUtf8(c.label));
    }
    EXPECT_EQ(layout->sidebar()->callItem()->isVisible(), c.sidebarCall);
    EXPECT_EQ(layout->sidebar()->callCard()->isVisible(), c.inCallCard);
}

// Ringing, connecting and connected each show the bar with their own colour and text, and a
// ringing call without a name reads "Unknown". Ended and disconnecting hide the bar but keep the
// sidebar call entry. Only a connected call shows the in-call card.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallBarTest,
    ::testing::Values(
        CallCase{"NoCall", std::nullopt, false, {}, "", false, false},
        CallCase{"Ringing", call(CallStatus::ringing), true, QColor(0x19, 0x76, 0xD2), "Incoming call from Ada Agent",
                 true, false},
        CallCase{"RingingWithoutName", call(CallStatus::ringing, std::nullopt), true, QColor(0x19, 0x76, 0xD2),
                 "Incoming call from Unknown", true, false},
        CallCase{"Connecting", call(CallStatus::connecting), true, QColor(0xF5, 0x7C, 0x00), "Connecting…", true,
                 false},
        CallCase{"Connected", call(CallStatus::connected), true, QColor(0x38, 0x8E, 0x3C), "In call with Ada Agent",
                 true, true},
        CallCase{"EndedKeepsTheSidebarEntryOnly", call(CallStatus::ended), false, {}, "", true, false},
        CallCase{"DisconnectingIsNoLongerInCall", call(CallStatus::disconnecting), false, {}, "", true, false}),
    [](const ::testing::TestParamInfo<CallCase> &param) { return std::string(param.param.name); });

// With no caller name, the card shows "Caller". The toggle animates the sidebar width down to
// kCollapsedWidth. When collapsed, the card hides, the call entry stays, the items get tooltips
// and the toggle's tooltip flips. toggleCollapsed() animates back, and the card returns.
TEST_F(DesktopLayoutTest, CollapsingAnimatesTheSidebarToIconsAndHidesTheCallCard) {
    signIn();
    setCall(call(CallStatus::connected, std::nullopt));
    build();
    settle();
    EXPECT_EQ(layout->sidebarBox()->width(), DesktopLayout::kExpandedWidth);
    EXPECT_EQ(layout->sidebar()->callCard()->callerName(), QStringLiteral("Caller"));
    EXPECT_EQ(layout->header()->toggleButton()->toolTip(), plainToolTip(QStringLiteral("Collapse sidebar")));
    // While expanded, items carry no tooltip; one appears only once the sidebar is collapsed.
    EXPECT_TRUE(layout->sidebar()->chatsItem()->toolTip().isEmpty());

    QTest::mouseClick(layout->header()->toggleButton(), Qt::LeftButton);
    // The midway check needs the animation to last clearly longer than 100 ms; a much shorter
    // animation would already be at kCollapsedWidth and fail it.
    spin(std::chrono::milliseconds(100));
    const int midway = layout->sidebarBox()->width();
    EXPECT_GT(midway, DesktopLayout::kCollapsedWidth);
    EXPECT_LT(midway, DesktopLayout::kExpandedWidth);
    ASSERT_TRUE(waitUntil([this] { return layout->sidebarBox()->width() == DesktopLayout::kCollapsedWidth; }));
    EXPECT_TRUE(layout->isCollapsed());
    EXPECT_FALSE(layout->sidebar()->callCard()->isVisible());
    EXPECT_TRUE(layout->sidebar()->callItem()->isVisible());
    EXPECT_EQ(layout->sidebar()->chatsItem()->toolTip(), plainToolTip(QStringLiteral("Chats")));
    EXPECT_EQ(layout->header()->toggleButton()->toolTip(), plainToolTip(QStringLiteral("Expand sidebar")));

    layout->toggleCollapsed();
    ASSERT_TRUE(waitUntil([this] { return layout->sidebarBox()->width() == DesktopLayout::kExpandedWidth; }));
    EXPECT_TRUE(layout->sidebar()->callCard()->isVisible());
}

// Signed out, the avatar and settings button are hidden. An empty client name shows "?" with the
// tooltip "Settings". A name shows its first letter in upper case ("ada" gives "A") with the name
// as the tooltip. Clicking the avatar routes to settings.
TEST_F(DesktopLayoutTest, HeaderShowsTheClientOnlyWhileSignedInAndTheUnreadCount) {
    build();
    settle();
    EXPECT_FALSE(layout->header()->avatar()->isVisible());
    EXPECT_FALSE(layout->header()->settingsButton()->isVisible());

    signIn(QString());
    settle();
    EXPECT_TRUE(layout->header()->avatar()->isVisible());
    EXPECT_EQ(layout->header()->avatar()->initial(), QStringLiteral("?"));
    EXPECT_EQ(layout->header()->avatar()->toolTip(), plainToolTip(QStringLiteral("Settings")));
    signIn(QStringLiteral("ada"));
    settle();
    EXPECT_EQ(layout->header()->avatar()->initial(), QStringLiteral("A"));
    EXPECT_EQ(layout->header()->avatar()->toolTip(), plainToolTip(QStringLiteral("ada")));

    // With no conversations the unread badge stays hidden, so a count of zero shows nothing.
    EXPECT_FALSE(layout->header()->unread()->isVisible());
    GetChatItemFields first;
    first.id = 1;
    first.unreadCount = 2;
    GetChatItemFields second;
    second.id = 2;
    second.unreadCount = 5;
    // The header and the Chats badge both show the sum over all conversations: 2 + 5 = 7.
    chat.emit(chat.state().with([&](ChatState &s) {
        s.conversations = ConversationMap::fromList({GetChatItem(first), GetChatItem(second)});
    }));
    settle();
    EXPECT_TRUE(layout->header()->unread()->isVisible());
    EXPECT_EQ(layout->header()->unread()->count(), 7);
    EXPECT_EQ(layout->sidebar()->chatsItem()->badgeCount(), 7);

    QTest::mouseClick(layout->header()->avatar(), Qt::LeftButton);
    EXPECT_EQ(router.location(), RoutePaths::settings);
}

// With the flag unset, the check emits true, marks the flag once and shows the dialog. Continue
// asks for the microphone once and closes the dialog. A second layout finds the flag set, emits
// false and marks nothing more.
TEST_F(DesktopLayoutTest, FirstRunDialogIsMarkedBeforeItShowsAndOfferedOnce) {
    permissions.dialogShown = false;
    permissions.granted = true;
    build();
    QSignalSpy checked(layout->sessionBootstrap(), &DesktopSessionBootstrap::firstRunChecked);
    ASSERT_TRUE(waitUntil([&] { return checked.count() == 1; }));
    EXPECT_TRUE(checked.first().first().toBool());
    EXPECT_EQ(permissions.marks, 1);
    // A QPointer becomes null if the dialog is deleted, so the later waits accept a dialog that is
    // either hidden or gone.
    QPointer<SetupDialog> dialog = layout->sessionBootstrap()->setupDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());

    QTest::mouseClick(dialog->continueButton(), Qt::LeftButton);
    // The microphone is already granted here, yet Continue still sends exactly one request.
    ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
    EXPECT_EQ(permissions.requests, 1);

    // The next layout (the next sign-in or start) finds the flag set.
    layout.reset();
    build();
    QSignalSpy again(layout->sessionBootstrap(), &DesktopSessionBootstrap::firstRunChecked);
    ASSERT_TRUE(waitUntil([&] { return again.count() == 1; }));
    EXPECT_FALSE(again.first().first().toBool());
    EXPECT_EQ(permissions.marks, 1);
}

// Escape answers the first-run dialog as its one button does: it asks for the microphone
// and closes; pressed again while the question is on its way, it asks nothing more.
TEST_F(DesktopLayoutTest, EscapeOnTheFirstRunDialogIsItsContinue) {
    // grantOnRequest stays false, so the request is denied; the dialog still has to close.
    permissions.dialogShown = false;
    build();
    QSignalSpy checked(layout->sessionBootstrap(), &DesktopSessionBootstrap::firstRunChecked);
    ASSERT_TRUE(waitUntil([&] { return checked.count() == 1; }));
    QPointer<SetupDialog> dialog = layout->sessionBootstrap()->setupDialog();
    ASSERT_TRUE(dialog && dialog->isVisible());

    // A second Escape is sent only if the first left the dialog open. The request count must still
    // be 1, so a press while the request is running asks nothing more.
    QTest::keyClick(dialog, Qt::Key_Escape);
    if (dialog && dialog->isVisible()) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
    ASSERT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); })) << "Escape left the dialog open";
    EXPECT_EQ(permissions.requests, 1);
}

// The flag query throws: the check emits false, marks nothing and creates no dialog, so a broken
// channel neither shows the dialog nor records it as shown.
TEST_F(DesktopLayoutTest, FailingFlagQueryNeverShowsTheDialogAndMarksNothing) {
    permissions.dialogShown = false;
    permissions.failing = true;
    build();
    QSignalSpy checked(layout->sessionBootstrap(), &DesktopSessionBootstrap::firstRunChecked);
    ASSERT_TRUE(waitUntil([&] { return checked.count() == 1; }));
    EXPECT_FALSE(checked.first().first().toBool());
    EXPECT_EQ(permissions.marks, 0);
    EXPECT_EQ(layout->sessionBootstrap()->setupDialog(), nullptr);
}

// With the default denied fake, the banner is visible once its first check ends. Each check()
// reads the grant again. The grant button sends a request and hides the banner when the request
// succeeds.
TEST_F(DesktopLayoutTest, MicrophoneBannerShowsUntilTheMicrophoneIsGranted) {
    build();
    MicrophonePermissionBanner &banner = *layout->sessionBootstrap()->banner();
    ASSERT_TRUE(waitUntil([&] { return !banner.isChecking(); }));
    EXPECT_TRUE(banner.isVisible());

    // Granted in the system's settings meanwhile: the check on return hides it.
    permissions.granted = true;
    // await drives the check to completion, so visibility can be asserted right after it.
    testing_support::await(banner.check());
    EXPECT_FALSE(banner.isVisible());

    permissions.granted = false;
    testing_support::await(banner.check());
    EXPECT_TRUE(banner.isVisible());
    // The button goes through the request path, which here sets granted to true.
    permissions.grantOnRequest = true;
    QTest::mouseClick(banner.grantButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !banner.isVisible(); }));
    EXPECT_EQ(permissions.requests, 1);
}

}  // namespace
