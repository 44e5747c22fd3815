// A chat notification posted for the chat engine, clicked on the notification server,
// selects its conversation in a real chat engine over the fake backend.
#include <gtest/gtest.h>

#include <QDBusConnection>

#include <memory>

#include "blocs/chat/chat_backend.h"
#include "blocs/chat/chat_cubit.h"
#include "chat_port_fakes.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"
#include "fake_backend.h"
#include "fake_notification_server.h"
#include "platform/notifications/chat_notification_poster.h"
#include "platform/notifications/local_notification_manager.h"
#include "private_session_bus.h"

namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::FakeFocus;
using testing_support::FakeSession;
using testing_support::waitUntil;

TEST(NotificationTap, ClickOnAChatNotificationSelectsItsConversationInTheChatEngine) {
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeNotificationServer server;
    ASSERT_TRUE(server.registerOn(bus.connect(QStringLiteral("server"))));

    FakeBackend backend;
    ASSERT_TRUE(backend.start());
    const qint64 client =
        backend.addClient(QStringLiteral("Ada"), QStringLiteral("ada@example.test"), QStringLiteral("pw-123456"));
    FakeSession session;
    session.client = client;
    const qint64 agent = backend.addAgent(QStringLiteral("Agnes"));
    backend.addConversation(QStringLiteral("Billing"), {client}, {agent});
    const qint64 support = backend.addConversation(QStringLiteral("Support"), {client}, {agent});
    const FakeTokens tokens = backend.issueTokens(client);

    {
        DioClient http(DioClientOptions{20s, ConnectivityService::fromFunction([] { return true; })});
        http.hooks().defaultBaseUrlProvider = [&] { return backend.baseUrl(); };
        http.hooks().accessTokenProvider = [&]() -> std::optional<QString> { return tokens.accessToken; };
        http.hooks().refreshTokenProvider = [&]() -> std::optional<QString> { return tokens.refreshToken; };
        AuthRepository repository(http, LoggerRepository::instance());
        AuthRepositoryChatBackend chatBackend(repository);
        FakeFocus focus;

        ChatCubit *chat = nullptr;
        int focusRequests = 0;
        LocalNotificationManager::Hooks hooks;
        hooks.focusWindow = [&] { ++focusRequests; };
        hooks.selectConversation = [&](qint64 id) { return chat->selectConversationById(id); };
        LocalNotificationManager manager(LoggerRepository::instance(), hooks, bus.connect(QStringLiteral("client")));
        LocalChatNotificationPoster poster(manager);
        auto cubit = std::make_unique<ChatCubit>(
            ChatCubit::Services{chatBackend, session, LoggerRepository::instance(), focus, poster, nullptr});
        chat = cubit.get();

        // What the chat engine posts for a message in a conversation that is not open.
        await(poster.showChatNotification(QStringLiteral("Agnes"), QStringLiteral("Your invoice is ready"),
                                          {{QStringLiteral("eventType"), QStringLiteral("chat")},
                                           {QStringLiteral("conversationId"), QString::number(support)}}));
        await(poster.showChatNotification(QStringLiteral("Agnes"), QStringLiteral("Anything else?"),
                                          {{QStringLiteral("eventType"), QStringLiteral("chat")},
                                           {QStringLiteral("conversationId"), QString::number(support)}}));
        ASSERT_EQ(server.shown().size(), 1);
        const quint32 shownId = server.shown().begin().key();
        EXPECT_EQ(server.notifyCalls().last().replacesId, server.notifyCalls().first().id);

        server.invokeAction(shownId, QStringLiteral("default"));
        ASSERT_TRUE(waitUntil(
            [&] { return chat->state().selectedId() == support && !chat->state().loadingSelectedConversation; }, 30s))
            << "the conversation was not selected";
        EXPECT_EQ(focusRequests, 1);
        cubit.reset();
    }
}

}  // namespace
