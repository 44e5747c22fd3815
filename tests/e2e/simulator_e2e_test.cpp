// Signs in to the local service simulator through the application's own sign-in
// state and HTTP client, sends a message with the chat engine, and sees the scripted
// agent type and answer over the real-time channel.
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>

#include <chrono>
#include <memory>

#include "blocs/auth/auth_chat_session.h"
#include "blocs/auth/auth_cubit.h"
#include "blocs/auth/auth_token_hooks.h"
#include "blocs/auth/auth_token_store.h"
#include "blocs/auth/secure_values.h"
#include "blocs/chat/chat_backend.h"
#include "blocs/chat/chat_cubit.h"
#include "blocs/uiNotification/ui_notification_cubit.h"
#include "chat_port_fakes.h"
#include "core/hydrated_storage.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "event_loop.h"

namespace {

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;

class MemorySecureValues : public SecureValues {
public:
    QHash<QString, QString> values;
    QCoro::Task<std::optional<QString>> read(QString key) override {
        co_return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        values.remove(key);
        co_return;
    }
};

// The simulator as its own process on ports the OS chooses; what it prints at start.
class Simulator {
public:
    QString apiUrl, email, password;

    bool start() {
        // Built next to the test, in the build's bin/.
        process_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-simulator"));
        process_.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(30000)) {
            return false;
        }
        QByteArray out;
        const bool ready = waitUntil(
            [&] {
                out += process_.readAllStandardOutput();
                return out.contains("sign in with");
            },
            60s);
        const QString text = QString::fromUtf8(out);
        apiUrl = QRegularExpression(QStringLiteral("API: +(\\S+)")).match(text).captured(1);
        const QRegularExpressionMatch account =
            QRegularExpression(QStringLiteral("e-mail (\\S+) and password (\\S+)")).match(text);
        email = account.captured(1);
        password = account.captured(2);
        return ready && !apiUrl.isEmpty() && !email.isEmpty();
    }

    ~Simulator() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
    }

private:
    QProcess process_;
};

TEST(SimulatorEndToEnd, SignedInClientGetsTheAgentsAnswerOverTheRealtimeChannel) {
    Simulator simulator;
    ASSERT_TRUE(simulator.start()) << "the simulator did not start";

    HydratedStorage::setInstance(std::make_shared<InMemoryHydratedStorage>());
    const QString apiUrl = simulator.apiUrl;
    DioClient::defaultBaseUrlProvider = [apiUrl] { return apiUrl; };
    DioClient http(DioClientOptions{30s, ConnectivityService::fromFunction([] { return true; })});
    AuthRepository repository(http, LoggerRepository::instance());
    MemorySecureValues secure;
    AuthTokenStore tokenStore(secure, LoggerRepository::instance());
    await(tokenStore.load());
    UiNotificationCubit notifications;
    std::unique_ptr<AuthCubit> auth = std::make_unique<AuthCubit>(
        AuthCubit::Services{repository, LoggerRepository::instance(), notifications, tokenStore, secure});
    AuthTokenHooks::install([&]() -> AuthCubit & { return *auth; });

    await(auth->login(simulator.email, simulator.password));
    AuthChatSession session(*auth);
    ASSERT_TRUE(session.isLoggedIn());

    AuthRepositoryChatBackend chatBackend(repository);
    testing_support::FakeFocus focus;
    focus.focused = true;
    testing_support::FakeNotifications posted;
    {
        ChatCubit chat(ChatCubit::Services{chatBackend, session, LoggerRepository::instance(), focus, posted, nullptr});
        await(chat.activateConversations(true));
        ASSERT_FALSE(chat.state().conversations.ids().isEmpty()) << "no seeded conversations";
        const qint64 conversationId = chat.state().sortedConversations().first()->id;
        await(chat.selectConversationById(conversationId));

        await(chat.sendChatMessage(QStringLiteral("Hello from the end-to-end test"), conversationId, std::nullopt,
                                   std::nullopt));
        EXPECT_TRUE(waitUntil([&] { return chat.state().typingMap.contains(conversationId); }, 60s))
            << "the agent's typing never arrived";
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto &message = chat.state().newMessage;
                return message && (*message)->senderAgentId.has_value() &&
                       (*message)->content.startsWith(QStringLiteral("Thanks for your message"));
            },
            60s))
            << "the agent's answer never arrived";
    }

    AuthTokenHooks::uninstall();
    auth.reset();
    HydratedStorage::setInstance(nullptr);
    DioClient::defaultBaseUrlProvider = {};
}

}  // namespace
