// The signed-in desktop as the running application lays it out: a real router view with the
// desktop frame, the chats page inside its call floater, the call page with its routing
// watcher and the incoming-call dialog over the window, over the call engine with fakes
// behind it. Declining one call and accepting the next must leave the chats page (its open
// conversation and the composer's draft) as it was, and after a call the keyboard is back in
// the composer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include "chat_fixture.h"
#include "core/detached.h"
#include "engine_fixture.h"
#include "layouts/call_bubble_pages.h"
#include "layouts/desktop_layout.h"
#include "localization/translations.h"
#include "router/app_navigation.h"
#include "router/app_router.h"
#include "router/router_view.h"
#include "router/screen_registry.h"
#include "screens/call/call_desktop_view.h"
#include "screens/call/call_in_app_routing.h"
#include "screens/chats/chats_desktop_pane.h"
#include "screens/conversation/conversation_screen.h"
#include "ui/call/call_duration_counter.h"
#include "ui/call/floating_call_bubble.h"
#include "ui/call/incoming_call_dialog.h"
#include "ui/call/incoming_call_dialog_host.h"
#include "ui/call/router_call_navigation.h"
#include "ui/common/dialog_keyboard_return.h"
#include "ui/remote_control/accessibility_disclosure_screen.h"
#include "ui/remote_control/remote_control_consent_dialog.h"
#include "ui/remote_control/remote_control_prompts_host.h"

namespace {

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

struct CallEngine : calls_test::EngineTest {
    void TestBody() override {}
    using EngineTest::backend;
    using EngineTest::build;
    using EngineTest::calls;
    using EngineTest::channel;
    using EngineTest::engine;
    using EngineTest::loggedIn;
    using EngineTest::navigation;
    using EngineTest::now;
    using EngineTest::phase;
    using EngineTest::remote;
    using EngineTest::SetUp;
    using EngineTest::share;
    using EngineTest::TearDown;
};

class CallRoutesTest : public chat_test::ChatTest {
protected:
    void SetUp() override {
        FallbackTranslations::preload();
        ChatTest::SetUp();
        support = addConversation(QStringLiteral("Support"));
        call.SetUp();
        call.loggedIn = true;
        // The engine goes where the application's router goes.
        call.navigation.path = [this] { return router.location(); };
        call.navigation.go = [this](const QString &to) { router.go(to); };
        call.build();

        router.setSignedInQuery([] { return true; });
        screens.registerShellFrame(ShellKind::desktop, [this](QWidget *child) -> QWidget * {
            DesktopLayoutServices services;
            services.router = &router;
            services.auth = &auth;
            services.chat = cubit.get();
            services.call = call.calls.get();
            return new DesktopLayout(child, services);
        });
        screens.registerScreen(RoutePaths::chats, [this](const RouteState &) -> QWidget * {
            ConversationServices conversation;
            conversation.chat = cubit.get();
            conversation.clientId = [this]() -> std::optional<qint64> { return clientId; };
            conversation.logger = &LoggerRepository::instance();
            // As the application's: back to the call through the router.
            const auto goToCall = [this] {
                Detached::run(navigateToInCallScreen(router), QStringLiteral("go to call"));
            };
            return chatsPage(conversation, CallFloater::Services{call.calls.get(), call.engine.get(), goToCall});
        });
        screens.registerScreen(RoutePaths::call, [this](const RouteState &) -> QWidget * {
            CallDesktopView::Services services;
            services.calls = call.calls.get();
            services.engine = call.engine.get();
            services.chat = cubit.get();
            services.navigation = routerCallNavigation(router);
            services.clock = [this] { return call.now; };  // the engine's clock
            services.buildRouting = [this](QWidget *parent) -> QWidget * {
                CallInAppRouting::Services routing;
                routing.calls = call.calls.get();
                routing.isSignedIn = [] { return true; };
                routing.isCallFinished = [](QString) -> QCoro::Task<bool> { co_return false; };
                routing.navigation = routerCallNavigation(router);
                routing.bringCallForward = [this] { return navigateToInCallScreen(router); };
                return new CallInAppRouting(std::move(routing), parent);
            };
            return new CallDesktopView(std::move(services));
        });
        auth.emit(auth.state().with([](AuthState &s) { s.isLoggedIn = true; }));
        view = std::make_unique<RouterView>(router, screens);
        view->resize(1200, 800);
        view->show();
        dialogs = std::make_unique<IncomingCallDialogHost>([this]() -> VoipCubit & { return *call.engine; },
                                                           routerCallNavigation(router),
                                                           [this]() -> QWidget * { return view.get(); });
        router.go(RoutePaths::chats);
        activate();
        select(support);
    }
    void TearDown() override {
        dialogs.reset();
        view.reset();
        call.TearDown();
        ChatTest::TearDown();
    }

    ChatsDesktopPane *chatsPane() const {
        const QList<RouteState> &stack = router.stack();
        for (const RouteState &state : stack) {
            if (state.location == RoutePaths::chats) {
                if (auto *floater = qobject_cast<CallFloater *>(view->page(state.pageKey))) {
                    return qobject_cast<ChatsDesktopPane *>(floater->child());
                }
            }
        }
        return nullptr;
    }
    QPlainTextEdit *composerField() const {
        ChatsDesktopPane *pane = chatsPane();
        ConversationScreen *screen = pane != nullptr ? pane->conversationScreen() : nullptr;
        return screen != nullptr ? screen->composer()->findChild<QPlainTextEdit *>() : nullptr;
    }
    // A call rings as the alert shows it: the engine rings and the dialog opens over the window.
    IncomingCallDesktopDialog *ring(const QString &uuid) {
        call.engine->add(VoipEvents::IncomingCall{calls_test::callRecord(uuid)});
        if (!waitUntil([&] { return call.phase() == VoipCallState::Phase::ringing; }, 5s)) {
            return nullptr;
        }
        dialogs->showIncomingCallDialog(calls_test::callRecord(uuid));
        // Over an active window the dialog takes the keyboard, as it does on a desktop.
        if (view->isActiveWindow()) {
            waitUntil([&] { return QApplication::activeWindow() == dialogs->dialog(); }, 5s);
        }
        return dialogs->dialog();
    }
    // What the last change closed goes now, as the event loop would delete it.
    static void deletePostedDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    static void press(QWidget *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }
    // Rings, accepts from the dialog and waits for the connected call page.
    void acceptCall(const QString &uuid) {
        IncomingCallDesktopDialog *dialog = ring(uuid);
        ASSERT_NE(dialog, nullptr);
        press(dialog->findChild<QWidget *>(QStringLiteral("incomingCallAccept")));
        ASSERT_TRUE(waitUntil([&] { return call.phase() == VoipCallState::Phase::inCall; }, 5s));
        ASSERT_TRUE(waitUntil([&] { return connectedPanelButton(QStringLiteral("callEnd")) != nullptr; }, 5s));
        // The dialog gone, the window is active again, with no window manager to do it.
        ASSERT_TRUE(waitUntil([&] { return dialogs->dialog() == nullptr || !dialogs->dialog()->isVisible(); }, 5s));
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }
    // A button of the call page's connected panel, once it shows.
    QWidget *connectedPanelButton(const QString &name) const {
        auto *page = qobject_cast<CallDesktopView *>(view->currentPage());
        QWidget *button = page != nullptr ? page->findChild<QWidget *>(name) : nullptr;
        return button != nullptr && button->isVisible() ? button : nullptr;
    }
    // The call timer of the call page on screen, once it shows.
    CallDurationCounter *callTimer() const {
        auto *page = qobject_cast<CallDesktopView *>(view->currentPage());
        CallDurationCounter *counter = page != nullptr ? page->findChild<CallDurationCounter *>() : nullptr;
        return counter != nullptr && counter->isVisible() ? counter : nullptr;
    }
    // Leaves the call page for the chats and opens the floating bubble's menu there.
    FloatingCallBubble *bubbleMenuOverTheChats() {
        press(connectedPanelButton(QStringLiteral("callBackToDashboard")));
        if (!waitUntil([&] { return router.location() == RoutePaths::chats; }, 5s)) {
            return nullptr;
        }
        auto *floater = qobject_cast<CallFloater *>(view->currentPage());
        FloatingCallBubble *bubble = floater != nullptr ? floater->bubble() : nullptr;
        if (bubble == nullptr || !waitUntil([&] { return bubble->isVisible(); }, 5s)) {
            return nullptr;
        }
        QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(20, 20));
        return bubble->isExpanded() ? bubble : nullptr;
    }
    bool settledAfterTheCall() const {
        return router.location() == RoutePaths::chats && call.phase() == VoipCallState::Phase::idle &&
               !call.engine->isTeardownInFlight();
    }
    static QString describe(const QWidget *widget) {
        return widget == nullptr ? QStringLiteral("nothing")
                                 : QString::fromLatin1(widget->metaObject()->className()) + u' ' + widget->objectName();
    }
    // The draft typed before a call, with the composer holding the keyboard.
    void typeDraft(QPlainTextEdit *field, const QString &draft) {
        field->clear();
        field->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), field);
        QTest::keyClicks(QApplication::focusWidget(), draft);
    }

    DialogKeyboardReturn keyboardReturn;  // as the application installs it
    Cubit<AuthState> auth{AuthState{}};
    CallEngine call;
    qint64 support = 0;
    AppRouter router;
    ScreenRegistry screens;
    std::unique_ptr<RouterView> view;
    std::unique_ptr<IncomingCallDialogHost> dialogs;
};

TEST_F(CallRoutesTest, AcceptingACallAfterDecliningOneKeepsTheChatsPageItsConversationAndDraft) {
    ASSERT_TRUE(waitUntil([&] { return composerField() != nullptr; }, 5s));
    QPointer<ChatsDesktopPane> pane = chatsPane();
    QPointer<QPlainTextEdit> field = composerField();
    QTest::keyClicks(field, QStringLiteral("half a sentence"));

    IncomingCallDesktopDialog *first = ring(QStringLiteral("c-1"));
    ASSERT_NE(first, nullptr);
    press(first->findChild<QWidget *>(QStringLiteral("incomingCallDecline")));
    ASSERT_TRUE(waitUntil(
        [&] { return call.phase() == VoipCallState::Phase::idle && !call.engine->isTeardownInFlight(); }, 5s));
    deletePostedDeletes();  // whatever the decline closed

    IncomingCallDesktopDialog *second = ring(QStringLiteral("c-2"));
    ASSERT_NE(second, nullptr);
    press(second->findChild<QWidget *>(QStringLiteral("incomingCallAccept")));
    ASSERT_TRUE(waitUntil([&] { return call.phase() == VoipCallState::Phase::inCall; }, 5s));
    EXPECT_TRUE(waitUntil([&] { return router.location() == RoutePaths::call; }, 5s));
    ASSERT_TRUE(pane) << "the chats page stays under the call";

    call.engine->add(VoipEvents::CallEnded{true, true});  // the client hangs up
    ASSERT_TRUE(waitUntil([&] { return router.location() == RoutePaths::chats; }, 5s));
    deletePostedDeletes();
    EXPECT_EQ(chatsPane(), pane.data());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("half a sentence"));
    EXPECT_EQ(cubit->state().selectedId(), std::optional<qint64>(support));
}

// However the call ends, what the client types next goes on in the composer: the keyboard
// goes back where it was before the call, not to the conversation's header.
TEST_F(CallRoutesTest, AfterACallEndsTypingGoesOnInTheComposer) {
    struct Case {
        const char *name;
        std::function<void(const QString &uuid)> end;
    };
    const QList<Case> cases = {
        {"the agent hangs up",
         [this](const QString &uuid) {
             call.backend.status = QStringLiteral("Hangup");
             call.channel.publish(uuid, {{"status", "Hangup"}, {"callId", uuid}});
         }},
        {"End call in the bubble's menu",
         [this](const QString &) {
             FloatingCallBubble *bubble = bubbleMenuOverTheChats();
             ASSERT_NE(bubble, nullptr);
             press(bubble->menuItems().at(2));
         }},
        {"the call page's end button",
         [this](const QString &) { press(connectedPanelButton(QStringLiteral("callEnd"))); }},
    };
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ASSERT_TRUE(waitUntil([&] { return composerField() != nullptr; }, 5s));
    QPointer<QPlainTextEdit> field = composerField();
    int rung = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(field);
        typeDraft(field, QStringLiteral("half a sentence"));
        const QString uuid = QStringLiteral("c-%1").arg(++rung);
        acceptCall(uuid);
        ASSERT_EQ(router.location(), RoutePaths::call);

        c.end(uuid);
        ASSERT_TRUE(waitUntil([&] { return settledAfterTheCall(); }, 5s));
        deletePostedDeletes();  // the call page
        EXPECT_TRUE(view->isActiveWindow());
        // The bubble, holding the keyboard after its menu, gives it back once it hides.
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field.data(); }, 5s))
            << describe(QApplication::focusWidget()).toStdString();
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ok"));
        EXPECT_EQ(field->toPlainText().toStdString(), "half a sentenceok");
    }
}

// A question the call asked and closes by itself (the agent's remote-control request, open
// when the agent hangs up) leaves the keys to the window again: what the client types next,
// Enter included, goes on in the composer.
TEST_F(CallRoutesTest, AQuestionTheHangUpClosesGivesTheKeysBackToTheComposer) {
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ASSERT_TRUE(waitUntil([&] { return composerField() != nullptr; }, 5s));
    QPointer<QPlainTextEdit> field = composerField();
    typeDraft(field, QStringLiteral("the "));
    acceptCall(QStringLiteral("c-1"));

    RemoteControlPromptsHost prompts([this]() -> QWidget * { return view.get(); });
    call.remote.onStop = [&] { prompts.dismissConsent(); };
    const auto forget = qScopeGuard([&] { call.remote.onStop = {}; });
    Detached::run(
        [](RemoteControlPromptsHost &host) -> QCoro::Task<void> { co_await host.askConsent("Agnes"); }(prompts),
        QStringLiteral("consent"));
    ASSERT_TRUE(waitUntil([&] { return prompts.consentDialog() != nullptr; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == prompts.consentDialog(); }, 5s));

    call.backend.status = QStringLiteral("Hangup");
    call.channel.publish(QStringLiteral("c-1"), {{"status", "Hangup"}, {"callId", "c-1"}});
    ASSERT_TRUE(waitUntil([&] { return settledAfterTheCall(); }, 5s));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field.data(); }, 5s))
        << describe(QApplication::focusWidget()).toStdString();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pdf"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/sendChatMessage")) == 1; }, 5s));
    EXPECT_TRUE(field->toPlainText().isEmpty());
}

// The conversation open before the call was replaced during it: the keyboard goes to the
// composer of the one open now.
TEST_F(CallRoutesTest, AConversationOpenedDuringTheCallHasTheKeyboardAfterIt) {
    const qint64 billing = addConversation(QStringLiteral("Billing"));
    activate();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ASSERT_TRUE(waitUntil([&] { return composerField() != nullptr; }, 5s));
    typeDraft(composerField(), QStringLiteral("half a sentence"));
    QPointer<QPlainTextEdit> before = composerField();

    acceptCall(QStringLiteral("c-1"));
    select(billing);
    ASSERT_TRUE(waitUntil([&] { return !before; }, 5s)) << "the conversation screen is rebuilt";
    press(connectedPanelButton(QStringLiteral("callEnd")));
    ASSERT_TRUE(waitUntil([&] { return settledAfterTheCall(); }, 5s));
    deletePostedDeletes();
    QPlainTextEdit *field = composerField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }, 5s))
        << describe(QApplication::focusWidget()).toStdString();
}

// The call timer counts the call, not the page: the call page built again after a visit to
// the chats goes on from the moment the call connected, and one opened while the call hangs
// up shows the time frozen where the hang-up began.
TEST_F(CallRoutesTest, TheCallPageOpenedAgainCountsOnFromTheMomentTheCallConnected) {
    acceptCall(QStringLiteral("c-1"));
    ASSERT_TRUE(waitUntil([&] { return callTimer() != nullptr; }, 5s));
    EXPECT_EQ(callTimer()->text(), QStringLiteral("00:00"));
    call.now = call.now.addSecs(3);
    EXPECT_EQ(callTimer()->text(), QStringLiteral("00:03"));

    FloatingCallBubble *bubble = bubbleMenuOverTheChats();
    ASSERT_NE(bubble, nullptr);
    call.now = call.now.addSecs(75);
    press(bubble->menuItems().at(0));  // back to the call
    ASSERT_TRUE(waitUntil([&] { return router.location() == RoutePaths::call && callTimer() != nullptr; }, 5s));
    EXPECT_EQ(callTimer()->text(), QStringLiteral("01:18"));
    EXPECT_TRUE(callTimer()->isLive());

    // The hang-up's teardown is held: the call stays in "hanging up" meanwhile.
    call.share.gate.closed = true;
    press(connectedPanelButton(QStringLiteral("callEnd")));
    ASSERT_TRUE(waitUntil([&] { return router.location() == RoutePaths::chats; }, 5s));
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::optional<AppCallData> &ongoing = call.calls->state().ongoingCall;
            return ongoing && ongoing->callStatus == CallStatus::disconnecting;
        },
        5s));
    call.now = call.now.addSecs(30);
    router.push(RoutePaths::call);
    ASSERT_TRUE(waitUntil([&] { return router.location() == RoutePaths::call && callTimer() != nullptr; }, 5s));
    EXPECT_EQ(callTimer()->text(), QStringLiteral("01:18"));
    EXPECT_FALSE(callTimer()->isLive());
    call.now = call.now.addSecs(30);
    EXPECT_EQ(callTimer()->text(), QStringLiteral("01:18"));

    call.share.gate.open();
    EXPECT_TRUE(waitUntil([&] { return settledAfterTheCall(); }, 5s));
}

}  // namespace
