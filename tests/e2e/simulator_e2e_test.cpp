// Signs in to the local service simulator through the application's own sign-in
// state and HTTP client, sends a message with the chat engine, and sees the scripted
// agent type and answer over the real-time channel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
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

// Keeps the secure values in a hash. Each coroutine finishes at once, so awaiting it never waits
// on the event loop.
class MemorySecureValues : public SecureValues {
public:
    QHash<QString, QString> values;
    QCoro::Task<std::optional<QString>> read(QString key) override {
        // A missing key gives nullopt, not an empty string, so a stored empty value and an absent
        // one stay distinct.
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
    // Filled by start from what the process prints; each one is empty if its line was not found.
    QString apiUrl, email, password, invitedEmail, activationCode;

    // Without a folder given, the object's own temporary directory is used, which lives exactly as
    // long as the object.
    explicit Simulator(QString stateFolder = {}) : stateFolder_(std::move(stateFolder)) {
        if (stateFolder_.isEmpty()) {
            stateFolder_ = ownFolder_.path();
        }
    }

    // clean is true by default; start(false) is used on a restart, which keeps the state file the
    // earlier run wrote.
    bool start(bool clean = true) {
        // Built next to the test, in the build's bin/.
        process_.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-simulator"));
        QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--state-file"),
                              stateFolder_ + QStringLiteral("/state.json")};
        if (clean) {
            arguments << QStringLiteral("--clean");
        }
        process_.setArguments(arguments);
        // The child's stderr goes straight to the test's stderr, while stdout is captured in out_
        // and parsed.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (!process_.waitForStarted(30000)) {
            return false;
        }
        // Collects stdout until the phrase that the test treats as the end of the start banner
        // appears, waiting up to 60 s.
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
        // The invitation is not required here; the test that needs it checks activationCode
        // itself.
        return ready && !apiUrl.isEmpty() && !email.isEmpty();
    }

    // The code of the last e-mail of this purpose to this address that it printed.
    QString mailedCode(const QString &to, const QString &purpose) {
        // Both parts are escaped so that the dots in an address match only literal dots.
        const QRegularExpression line(QStringLiteral("e-mail to %1: your %2 code is (\\d+)")
                                          .arg(QRegularExpression::escape(to), QRegularExpression::escape(purpose)));
        QString code;
        waitUntil(
            [&] {
                out_ += process_.readAllStandardOutput();
                // Rescans the whole output on every poll and keeps the last match, so a later code
                // of the same purpose replaces an earlier one.
                auto matches = line.globalMatch(QString::fromUtf8(out_));
                while (matches.hasNext()) {
                    code = matches.next().captured(1);
                }
                return !code.isEmpty();
            },
            30s);
        // Empty if no matching line appeared within 30 s.
        return code;
    }

    QString output() const { return QString::fromUtf8(out_); }

    void stop() {
        // Asks the process to end, and kills it only if it has not exited within 10 s.
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(10000);
        }
        // Clearing the output means a later parse cannot match lines left over from this run.
        out_.clear();
    }

    // Stopping in the destructor ends the child process even when an ASSERT leaves the test early.
    ~Simulator() { stop(); }

private:
    QTemporaryDir ownFolder_;
    QString stateFolder_;
    QProcess process_;
    QByteArray out_;
};

// The application's side: its HTTP client, sign-in state and chat engine's backend,
// pointed at the simulator.
class Application {
public:
    // Members are built in declaration order, which the initializer list follows. Connectivity
    // always reports online and the HTTP timeout is 30 s.
    explicit Application(const QString &apiUrl)
        : http_(DioClientOptions{30s, ConnectivityService::fromFunction([] { return true; })}),
          repository_(http_, LoggerRepository::instance()),
          tokenStore_(secure_, LoggerRepository::instance()),
          chatBackend_(repository_) {
        // An in-memory store is installed as the global instance before any cubit exists, and
        // removed in the destructor only after all of them are gone.
        HydratedStorage::setInstance(std::make_shared<InMemoryHydratedStorage>());
        // Every request without a base URL of its own goes to the simulator's API address.
        http_.hooks().defaultBaseUrlProvider = [apiUrl] { return apiUrl; };
        // The token store is loaded before AuthCubit receives it.
        await(tokenStore_.load());
        auth_ = std::make_unique<AuthCubit>(
            AuthCubit::Services{repository_, LoggerRepository::instance(), notifications_, tokenStore_, secure_});
        // The hooks reach AuthCubit through a lambda that looks it up on every call, rather than
        // through a reference fixed at install time.
        AuthTokenHooks::install(http_, [this]() -> AuthCubit & { return *auth_; });
        session_ = std::make_unique<AuthChatSession>(*auth_);
        // The application counts as focused throughout.
        focus_.focused = true;
    }

    // Tears down in the reverse order of construction: the session, then the hooks, then the auth
    // cubit, and last the global storage.
    ~Application() {
        session_.reset();
        AuthTokenHooks::uninstall(http_);
        auth_.reset();
        HydratedStorage::setInstance(nullptr);
    }

    AuthCubit &auth() { return *auth_; }
    AuthChatSession &session() { return *session_; }
    // Each call gives a new ChatCubit sharing this application's backend, session, focus and
    // notifications; the last service is passed as null.
    std::unique_ptr<ChatCubit> chat() {
        return std::make_unique<ChatCubit>(
            ChatCubit::Services{chatBackend_, *session_, LoggerRepository::instance(), focus_, posted_, nullptr});
    }

private:
    DioClient http_;
    AuthRepository repository_;
    MemorySecureValues secure_;
    AuthTokenStore tokenStore_;
    UiNotificationCubit notifications_;
    std::unique_ptr<AuthCubit> auth_;
    std::unique_ptr<AuthChatSession> session_;
    AuthRepositoryChatBackend chatBackend_;
    testing_support::FakeFocus focus_;
    testing_support::FakeNotifications posted_;
};

// The presence text of the selected conversation, with the translation keys as they are.
std::string presenceOfSelected(const ChatCubit &chat, const AuthChatSession &session) {
    // The viewing client's id falls back to 0 when the session has none.
    return chat.state()
        .currentChatUserActivity([](const QString &key) { return key; }, session.clientId().value_or(0))
        .toStdString();
}

TEST(SimulatorEndToEnd, SignedInClientGetsTheAgentsAnswerOverTheRealtimeChannel) {
    Simulator simulator;
    ASSERT_TRUE(simulator.start()) << "the simulator did not start";
    Application app(simulator.apiUrl);

    await(app.auth().login(simulator.email, simulator.password));
    ASSERT_TRUE(app.session().isLoggedIn());

    std::unique_ptr<ChatCubit> chat = app.chat();
    // Loads the conversation list into the cubit's state before it is sorted and checked.
    await(chat->activateConversations(true));
    const QList<GetChatItem> conversations = chat->state().sortedConversations();
    ASSERT_FALSE(conversations.isEmpty()) << "no seeded conversations";
    // Each conversation has a name of its own (they are named by their agents).
    QSet<QString> names;
    for (const GetChatItem &conversation : conversations) {
        names.insert(ChatCubit::getChatName(conversation));
    }
    // Fewer distinct names than conversations means two of them share a name; the names are
    // printed, joined by "|".
    EXPECT_EQ(names.size(), conversations.size()) << QStringList(names.values()).join(u'|').toStdString();

    // The first conversation in sorted order, whichever agent it belongs to.
    const qint64 conversationId = conversations.first()->id;
    await(chat->selectConversationById(conversationId));
    // The agent is online: its presence comes with the conversation.
    EXPECT_EQ(presenceOfSelected(*chat, app.session()), "online");

    await(chat->sendChatMessage(QStringLiteral("Hello from the end-to-end test"), conversationId, std::nullopt,
                                std::nullopt));
    // The agent's typing has to show for this conversation before its answer arrives.
    EXPECT_TRUE(waitUntil([&] { return chat->state().typingMap.contains(conversationId); }, 60s))
        << "the agent's typing never arrived";
    ASSERT_TRUE(waitUntil(
        [&] {
            // Waits until the latest incoming message is from an agent and begins with the
            // scripted greeting text.
            const auto &message = chat->state().newMessage;
            return message && (*message)->senderAgentId.has_value() &&
                   (*message)->content.startsWith(QStringLiteral("Thanks for your message"));
        },
        60s))
        << "the agent's answer never arrived";
}

// The service opens conversations, not the client: a new account finds one with the
// support agent, who greets it and is online; a restart (which forgets conversations)
// greets it again.
TEST(SimulatorEndToEnd, ANewAccountIsGreetedByTheOnlineAgent) {
    // One state folder shared by both runs, so the restarted simulator reads the state file the
    // first run wrote.
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    // Held in a unique_ptr so the stopped simulator can be replaced by a new one on the same
    // folder.
    auto simulator = std::make_unique<Simulator>(state.path());
    ASSERT_TRUE(simulator->start()) << "the simulator did not start";
    ASSERT_FALSE(simulator->activationCode.isEmpty()) << "no invitation in the banner";
    const QString email = simulator->invitedEmail;
    const QString password = QStringLiteral("a-new-password-1");

    // An ASSERT inside this lambda ends only the lambda, not the test; the failure is still
    // recorded.
    auto greeted = [&](Application &app) {
        std::unique_ptr<ChatCubit> chat = app.chat();
        await(chat->activateConversations(true));
        const QList<GetChatItem> conversations = chat->state().sortedConversations();
        ASSERT_EQ(conversations.size(), 1) << "a new account has one conversation";
        const GetChatItem &conversation = conversations.first();
        EXPECT_EQ(ChatCubit::getChatName(conversation).toStdString(), "Sam (Support)");
        ASSERT_TRUE(conversation->lastMessage.has_value());
        const GetChatMessagesItem &greeting = *conversation->lastMessage;
        EXPECT_TRUE(greeting->senderAgentId.has_value());
        EXPECT_TRUE(greeting->content.startsWith(QStringLiteral("Hello Jamie, welcome")))
            << greeting->content.toStdString();
        // The greeting counts as one unread message.
        EXPECT_EQ(conversation->unreadCount, 1);
        await(chat->selectConversationById(conversation->id));
        EXPECT_EQ(presenceOfSelected(*chat, app.session()), "online");
    };
    {
        // This scope destroys the first application before the simulator restarts.
        Application app(simulator->apiUrl);
        // Registers with the printed activation code, signs in, then confirms with the
        // verification code the simulator prints as its e-mail.
        await(app.auth().registerAccount(simulator->activationCode, password));
        await(app.auth().login(email, password));
        ASSERT_TRUE(app.session().isLoggedIn());
        await(app.auth().requestVerificationCode());
        const QString code = simulator->mailedCode(email, QStringLiteral("verification"));
        ASSERT_FALSE(code.isEmpty()) << "no verification code printed";
        await(app.auth().verifyCode(code.toLongLong()));
        greeted(app);
    }

    simulator->stop();
    simulator = std::make_unique<Simulator>(state.path());
    // Started without clean, so the account survives, while the conversations are forgotten and
    // the greeting is made again.
    ASSERT_TRUE(simulator->start(false)) << "the simulator did not start again";
    // A new application with an empty secure store, so the sign-in starts from nothing.
    Application app(simulator->apiUrl);
    await(app.auth().login(email, password));
    ASSERT_TRUE(app.session().isLoggedIn());
    greeted(app);
}

}  // namespace
