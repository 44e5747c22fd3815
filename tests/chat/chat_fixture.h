/*
 * Shared fixture for the chat tests. It starts the fake backend and the fake realtime server,
 * registers a client and an agent, issues the client's tokens, and forwards every backend publish
 * to the realtime server. On top of that it builds the HTTP client, the auth repository, the chat
 * backend adapter and a ChatCubit with short reconnect delays. Log output is captured in logLines:
 * the logger's sink and Qt messages of the chat events category both write there. TearDown
 * destroys the cubit first, then undoes the logging hooks and finally releases the backend chain.
 * The helpers add, activate and select conversations, publish raw or enveloped events on a
 * conversation's channel, and have the agent send a message that is both stored and published.
 */
#pragma once

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStringList>

#include <chrono>
#include <exception>
#include <memory>

#include "blocs/chat/chat_backend.h"
#include "blocs/chat/chat_cubit.h"
#include "blocs/chat/chat_ports.h"
#include "chat_port_fakes.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"
#include "fake_backend.h"
#include "fake_realtime_server.h"

namespace chat_test {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

using testing_support::FakeCalls;
using testing_support::FakeFocus;
using testing_support::FakeNotifications;
using testing_support::FakeSession;

// The fake backend and the fake real-time server wired as the service wires them:
// what the backend publishes reaches the conversation channels. One signed-in client,
// one agent and a chat engine built over the real backend facade.
class ChatTest : public ::testing::Test {
protected:
    // The same string is scripted as the backend's connect-token answer and registered on the
    // realtime server for the client. This way the engine's connection is accepted.
    static inline const QString kRealtimeToken = QStringLiteral("rt-connection-token");

    void SetUp() override {
        ASSERT_TRUE(backend.start());
        // The server listens on port 0. The URL handed to the backend is read back from the server
        // afterwards.
        ASSERT_TRUE(realtime.listen(0));
        clientId = backend.addClient(QStringLiteral("Ada Client"), QStringLiteral("ada@example.test"),
                                     QStringLiteral("pass-word"));
        agentId = backend.addAgent(QStringLiteral("Agnes Agent"));
        tokens = backend.issueTokens(clientId);

        // The backend's store is pointed at the fake realtime server's URL, so this is where the
        // engine connects.
        backend.store().chatServiceUrl = realtime.url().toString();
        backend.scriptReply(QStringLiteral("/getChatConnectToken"),
                            FakeReply::data(QJsonObject{{QStringLiteral("token"), kRealtimeToken}}), -1);
        realtime.addConnectionToken(kRealtimeToken, QString::number(clientId), connInfo(clientId, "client", "Ada"));
        // Channel tokens are switched off, so subscribing needs only the connection token.
        realtime.setChannelTokensRequired(false);
        // The realtime server is the context object. The connection ends when the server is
        // destroyed, and payloads go out as compact JSON.
        QObject::connect(&backend, &FakeBackend::published, &realtime,
                         [this](const QString &channel, const QJsonObject &payload) {
                             realtime.publish(channel, QJsonDocument(payload).toJson(QJsonDocument::Compact));
                         });

        dio =
            std::make_unique<DioClient>(DioClientOptions{20s, ConnectivityService::fromFunction([] { return true; })});
        dio->hooks().defaultBaseUrlProvider = [this] { return backend.baseUrl(); };
        // The providers read the tokens member each time they are called. Changes the tests make
        // to the tokens take effect on the next request.
        dio->hooks().accessTokenProvider = [this]() -> std::optional<QString> { return tokens.accessToken; };
        dio->hooks().refreshTokenProvider = [this]() -> std::optional<QString> { return tokens.refreshToken; };
        repository = std::make_unique<AuthRepository>(*dio, LoggerRepository::instance());
        chatBackend = std::make_unique<AuthRepositoryChatBackend>(*repository);
        LoggerRepository::instance().setSink([this](const QString &line) { logLines << line; });
        // The per-event lines are off by default; they are on here, so that what they say
        // (never a payload's text or a secret) is checked.
        capturing = this;
        QLoggingCategory::setFilterRules(QStringLiteral("velmora.chat.events.debug=true"));
        // The previous handler is kept so that other messages are passed on to it and it can be
        // restored in TearDown.
        previousHandler = qInstallMessageHandler(&ChatTest::captureMessage);

        session.client = clientId;
        ChatCubit::Timing timing;
        // The reconnect delays are short so that restarting the server in a test recovers quickly.
        // typingExpiry comes from the member, which derived fixtures set in their constructors
        // before SetUp runs.
        timing.minReconnectDelay = 50ms;
        timing.maxReconnectDelay = 200ms;
        timing.typingExpiry = typingExpiry;
        cubit = std::make_unique<ChatCubit>(
            ChatCubit::Services{*chatBackend, session, LoggerRepository::instance(), focus, notifications, &calls},
            timing);
    }

    void TearDown() override {
        // The cubit is built over references to chatBackend, session and the other fakes, so it
        // must be destroyed before any of them.
        cubit.reset();
        qInstallMessageHandler(previousHandler);
        QLoggingCategory::setFilterRules(QString());
        capturing = nullptr;
        LoggerRepository::instance().resetSink();
        chatBackend.reset();
        repository.reset();
        dio.reset();
    }

    // Only while a fixture is capturing, messages of the chat events category go to logLines and
    // nowhere else. Other messages go to the previous handler; if there is none, they are dropped.
    static void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        if (capturing != nullptr && context.category != nullptr &&
            qstrcmp(context.category, "velmora.chat.events") == 0) {
            capturing->logLines << message;
            return;
        }
        if (previousHandler != nullptr) {
            previousHandler(type, context, message);
        }
    }

    // Builds the compact JSON connection info the realtime server attaches to a connection token.
    // channel defaults to an empty string.
    static QByteArray connInfo(qint64 userId, const char *type, const char *name, const QString &channel = {}) {
        return QJsonDocument(QJsonObject{{QStringLiteral("userId"), userId},
                                         {QStringLiteral("type"), QString::fromLatin1(type)},
                                         {QStringLiteral("username"), QString::fromLatin1(name)},
                                         {QStringLiteral("channel"), channel}})
            .toJson(QJsonDocument::Compact);
    }

    qint64 addConversation(const QString &name = QStringLiteral("Support"), bool isGroup = false) {
        // Each conversation has the fixture's client and agent as its only members.
        return backend.addConversation(name, {clientId}, {agentId}, isGroup);
    }

    // Loads the list and subscribes every conversation channel, as the desktop layout does.
    void activate() {
        await(cubit->activateConversations(true));
        // The wait runs once per conversation in the loaded list, so every channel has a
        // subscriber before the test publishes anything.
        for (const qint64 id : cubit->state().conversations.ids()) {
            ASSERT_TRUE(waitUntil([&] { return !realtime.subscribers(ChatCubit::getChannel(id)).isEmpty(); }))
                << "channel of conversation " << id << " was not subscribed";
        }
    }

    void select(qint64 conversationId) {
        const GetChatItem *conversation = cubit->state().conversations.find(conversationId);
        // Inside a helper, a failing ASSERT returns only from the helper. The calling test goes
        // on.
        ASSERT_NE(conversation, nullptr);
        cubit->selectConversation(*conversation);
    }

    // Publishes {"event", "eventData"} on the conversation's channel, as the service does.
    void publish(qint64 conversationId, const QString &event, const QJsonObject &eventData) {
        publishRaw(conversationId, QJsonDocument(QJsonObject{{QStringLiteral("event"), event},
                                                             {QStringLiteral("eventData"), eventData}})
                                       .toJson(QJsonDocument::Compact));
    }
    void publishRaw(qint64 conversationId, const QByteArray &data) {
        realtime.publish(ChatCubit::getChannel(conversationId), data);
    }

    // An agent's message stored by the backend and published as "message_sent".
    qint64 agentSends(qint64 conversationId, const QString &content) {
        const qint64 id = backend.addAgentMessage(conversationId, agentId, content);
        // The published event is the stored message's JSON plus messageId and an empty
        // messagesStatus, so the event matches what the backend now holds.
        QJsonObject event = backend.store().messageJson(backend.store().messages.value(id));
        event.insert(QStringLiteral("messageId"), id);
        event.insert(QStringLiteral("messagesStatus"), QJsonArray());
        publish(conversationId, QStringLiteral("message_sent"), event);
        return id;
    }

    bool threadHas(qint64 messageId) const {
        // Looks only at the selected conversation's thread, by numeric id.
        return cubit->state().selectedConversationMessages.containsId(MessageId::fromNumber(messageId));
    }

    // Default expiry of typing notices. Derived fixtures change it in their constructors.
    std::chrono::milliseconds typingExpiry = 12s;
    FakeBackend backend;
    FakeRealtimeServer realtime;
    FakeTokens tokens;
    qint64 clientId = 0;
    qint64 agentId = 0;
    std::unique_ptr<DioClient> dio;
    std::unique_ptr<AuthRepository> repository;
    std::unique_ptr<AuthRepositoryChatBackend> chatBackend;
    FakeSession session;
    FakeFocus focus;
    FakeNotifications notifications;
    FakeCalls calls;
    std::unique_ptr<ChatCubit> cubit;
    QStringList logLines;  // the logger's lines and the chat engine's per-event lines
    // The handler and the pointer are static because qInstallMessageHandler takes a plain
    // function.
    static inline ChatTest *capturing = nullptr;
    static inline QtMessageHandler previousHandler = nullptr;
};

}  // namespace chat_test
