// Signs in to the local service simulator through the application's own sign-in
// state and HTTP client, sends a message with the chat engine, and sees the scripted
// agent type and answer over the real-time channel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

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

// The simulator as its own process on ports the OS chooses; what it prints at start
// and after. Its state file lies in the given folder (a fresh one by default).
class Simulator {
public:
    QString apiUrl, email, password, invitedEmail, activationCode;

    explicit Simulator(QString stateFolder = {}) : stateFolder_(std::move(stateFolder)) {
        if (stateFolder_.isEmpty()) {
            stateFolder_ = ownFolder_.path();
        }
    }

    bool start(bool clean = true) {
        // Built next to the test, in the build's bin/.
        process_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-simulator"));
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state-file"),
                              stateFolder_ + QStringLiteral("/state.json")};
        if (clean) {
            arguments << QStringLiteral("--clean");
        }
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(30000)) {
            return false;
        }
        const bool ready = waitUntil(
            [&] {
                out_ += process_.readAllStandardOutput();
                return out_.contains("codes the service would e-mail");
            },
            60s);
        const QString text = QString::fromUtf8(out_);
        apiUrl = QRegularExpression(QStringLiteral("API: +(\\S+)")).match(text).captured(1);
        const QRegularExpressionMatch account =
            QRegularExpression(QStringLiteral("sign in with e-mail (\\S+) and (?:password (\\S+))?")).match(text);
        email = account.captured(1);
        password = account.captured(2);
        const QRegularExpressionMatch invitation =
            QRegularExpression(QStringLiteral("activation code (\\d+) \\(invitation for (\\S+)\\)")).match(text);
        activationCode = invitation.captured(1);
        invitedEmail = invitation.captured(2);
        return ready && !apiUrl.isEmpty() && !email.isEmpty();
    }

    // The code of the last e-mail of this purpose to this address that it printed.
    QString mailedCode(const QString &to, const QString &purpose) {
        const QRegularExpression line(QStringLiteral("e-mail to %1: your %2 code is (\\d+)")
                                          .arg(QRegularExpression::escape(to), QRegularExpression::escape(purpose)));
        QString code;
        waitUntil(
            [&] {
                out_ += process_.readAllStandardOutput();
                auto matches = line.globalMatch(QString::fromUtf8(out_));
                while (matches.hasNext()) {
                    code = matches.next().captured(1);
                }
                return !code.isEmpty();
            },
            30s);
        return code;
    }

    QString output() const { return QString::fromUtf8(out_); }

    void stop() {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
        out_.clear();
    }

    ~Simulator() { stop(); }

private:
    QTemporaryDir ownFolder_;
    QString stateFolder_;
    QProcess process_;
    QByteArray out_;
};

TEST(SimulatorEndToEnd, SignedInClientGetsTheAgentsAnswerOverTheRealtimeChannel) {
    Simulator simulator;
    ASSERT_TRUE(simulator.start()) << "the simulator did not start";

    HydratedStorage::setInstance(std::make_shared<InMemoryHydratedStorage>());
    const QString apiUrl = simulator.apiUrl;
    DioClient http(DioClientOptions{30s, ConnectivityService::fromFunction([] { return true; })});
    http.hooks().defaultBaseUrlProvider = [apiUrl] { return apiUrl; };
    AuthRepository repository(http, LoggerRepository::instance());
    MemorySecureValues secure;
    AuthTokenStore tokenStore(secure, LoggerRepository::instance());
    await(tokenStore.load());
    UiNotificationCubit notifications;
    std::unique_ptr<AuthCubit> auth = std::make_unique<AuthCubit>(
        AuthCubit::Services{repository, LoggerRepository::instance(), notifications, tokenStore, secure});
    AuthTokenHooks::install(http, [&]() -> AuthCubit & { return *auth; });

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

    AuthTokenHooks::uninstall(http);
    auth.reset();
    HydratedStorage::setInstance(nullptr);
}

}  // namespace
