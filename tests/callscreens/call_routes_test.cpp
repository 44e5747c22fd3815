// The signed-in desktop as the running application lays it out: a real router view with the
// desktop frame, the chats page inside its call floater, the call page with its routing
// watcher and the incoming-call dialog over the window, over the call engine with fakes
// behind it. Declining one call and accepting the next must leave the chats page (its open
// conversation and the composer's draft) as it was.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>

#include "chat_fixture.h"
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
#include "ui/call/incoming_call_dialog.h"
#include "ui/call/incoming_call_dialog_host.h"
#include "ui/call/router_call_navigation.h"

namespace {

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

struct CallEngine : calls_test::EngineTest {
    void TestBody() override {}
    using EngineTest::build;
    using EngineTest::calls;
    using EngineTest::engine;
    using EngineTest::loggedIn;
    using EngineTest::navigation;
    using EngineTest::phase;
    using EngineTest::SetUp;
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
            return chatsPage(conversation, CallFloater::Services{call.calls.get(), call.engine.get(), {}});
        });
        screens.registerScreen(RoutePaths::call, [this](const RouteState &) -> QWidget * {
            CallDesktopView::Services services;
            services.calls = call.calls.get();
            services.engine = call.engine.get();
            services.chat = cubit.get();
            services.navigation = routerCallNavigation(router);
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
        return dialogs->dialog();
    }
    static void press(QWidget *button) { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }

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
    spin(50ms);  // the posted deletes of whatever the decline closed

    IncomingCallDesktopDialog *second = ring(QStringLiteral("c-2"));
    ASSERT_NE(second, nullptr);
    press(second->findChild<QWidget *>(QStringLiteral("incomingCallAccept")));
    ASSERT_TRUE(waitUntil([&] { return call.phase() == VoipCallState::Phase::inCall; }, 5s));
    spin(50ms);
    EXPECT_EQ(router.location(), RoutePaths::call);
    ASSERT_TRUE(pane) << "the chats page stays under the call";

    call.engine->add(VoipEvents::CallEnded{true, true});  // the client hangs up
    ASSERT_TRUE(waitUntil([&] { return router.location() == RoutePaths::chats; }, 5s));
    spin(50ms);
    EXPECT_EQ(chatsPane(), pane.data());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->toPlainText(), QStringLiteral("half a sentence"));
    EXPECT_EQ(cubit->state().selectedId(), std::optional<qint64>(support));
}

}  // namespace
