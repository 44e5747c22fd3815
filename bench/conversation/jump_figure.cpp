#include "jump_figure.h"

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <cstdio>

#include "blocs/chat/chat_backend.h"
#include "blocs/chat/chat_cubit.h"
#include "blocs/chat/message_list_model.h"
#include "data/api/auth_repository.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "fake_backend.h"
#include "screens/conversation/conversation_screen.h"
#include "ui/conversation/message_list_view.h"
#include "ui/conversation_search/message_jumper.h"

namespace {

using namespace std::chrono_literals;

class Session : public ChatSession {
public:
    explicit Session(qint64 id) : id_(id) {}
    bool isLoggedIn() const override { return true; }
    std::optional<qint64> clientId() const override { return id_; }
    QCoro::Task<void> logout() override { co_return; }
    void notifyError(const std::exception_ptr &) override {}

private:
    qint64 id_;
};

class Focused : public WindowFocusQuery {
public:
    QCoro::Task<bool> isWindowFocused() override { co_return true; }
};

class Silent : public ChatNotificationPoster {
public:
    QCoro::Task<void> showChatNotification(QString, QString, QJsonObject) override { co_return; }
};

bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 20s) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limit.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

}  // namespace

void printJumpFigure() {
    constexpr int kPages = 9;
    FakeBackend backend;
    if (!backend.start()) {
        std::printf("jump: the fake backend did not start\n");
        return;
    }
    const qint64 client = backend.addClient(QStringLiteral("Ada Client"), QStringLiteral("ada@example.test"),
                                            QStringLiteral("pass-word"));
    const qint64 agent = backend.addAgent(QStringLiteral("Agnes Agent"));
    const FakeTokens tokens = backend.issueTokens(client);
    // No real-time server: a closed loopback port keeps the connection attempts local.
    backend.store().chatServiceUrl = QStringLiteral("ws://127.0.0.1:9/connection/websocket");
    const qint64 conversation = backend.addConversation(QStringLiteral("Support"), {client}, {agent});
    QList<qint64> ids;
    for (int i = 0; i < ChatState::messageLimit * (kPages + 2); ++i) {
        ids.append(backend.addAgentMessage(conversation, agent, QStringLiteral("message %1 with some text").arg(i)));
    }

    {
        DioClient dio(DioClientOptions{20s, ConnectivityService::fromFunction([] { return true; })});
        dio.hooks().defaultBaseUrlProvider = [&backend] { return backend.baseUrl(); };
        dio.hooks().accessTokenProvider = [&tokens]() -> std::optional<QString> { return tokens.accessToken; };
        dio.hooks().refreshTokenProvider = [&tokens]() -> std::optional<QString> { return tokens.refreshToken; };
        AuthRepository repository(dio, LoggerRepository::instance());
        AuthRepositoryChatBackend chatBackend(repository);
        Session session(client);
        Focused focus;
        Silent notifications;
        ChatCubit cubit(ChatCubit::Services{chatBackend, session, LoggerRepository::instance(), focus, notifications});

        bool listed = false;
        [](ChatCubit &c, bool &flag) -> QCoro::Task<void> {
            co_await c.loadConversations(true);
            flag = true;
        }(cubit, listed);
        if (!spinUntil([&] { return listed && cubit.state().conversations.find(conversation); })) {
            std::printf("jump: the conversation list did not load\n");
            return;
        }
        cubit.selectConversation(*cubit.state().conversations.find(conversation));

        ConversationServices services;
        services.chat = &cubit;
        services.clientId = [client]() -> std::optional<qint64> { return client; };
        ConversationScreen screen(services);
        screen.resize(1100, 800);
        screen.show();
        if (!spinUntil([&] { return screen.model()->rowCount() >= ChatState::messageLimit; }) ||
            !spinUntil([&] { return !cubit.state().loadingMoreMessages; })) {
            std::printf("jump: the thread did not open\n");
            return;
        }
        QCoreApplication::processEvents();

        // The backend's share: from each page request to the thread that holds it.
        double backendMs = 0;
        QElapsedTimer pageClock;
        qsizetype threadSize = cubit.state().selectedConversationMessages.size();
        QElapsedTimer since;
        since.start();
        QObject::connect(&backend, &FakeBackend::requestLogged, [&](const LoggedRequest &request) {
            if (qEnvironmentVariableIsSet("JUMP_TRACE")) {
                std::printf("  %7.1f ms %s\n", double(since.nsecsElapsed()) / 1e6, qPrintable(request.path));
            }
            if (request.path == u"/getChatMessages") {
                pageClock.start();
            }
        });
        QObject::connect(&cubit, &CubitBase::stateChanged, [&] {
            const qsizetype size = cubit.state().selectedConversationMessages.size();
            if (size > threadSize && qEnvironmentVariableIsSet("JUMP_TRACE")) {
                std::printf("  %7.1f ms page in\n", double(since.nsecsElapsed()) / 1e6);
            }
            if (size > threadSize && pageClock.isValid()) {
                backendMs += double(pageClock.nsecsElapsed()) / 1e6;
                pageClock.invalidate();
            }
            threadSize = size;
        });

        const qint64 target = ids[ids.size() - 1 - ChatState::messageLimit * kPages];
        bool flashed = false;
        QObject::connect(screen.jumper(), &MessageJumper::jumped, [&](qint64 id) { flashed = id == target; });
        const int requestsBefore = backend.countOf(QStringLiteral("/getChatMessages"));
        QElapsedTimer clock;
        clock.start();
        screen.jumper()->jumpTo(target);
        if (!spinUntil([&] { return flashed; })) {
            std::printf("jump: the target was not reached\n");
            return;
        }
        screen.listView()->viewport()->repaint();  // the frame that shows the flashed row
        const double totalMs = double(clock.nsecsElapsed()) / 1e6;
        const int pages = backend.countOf(QStringLiteral("/getChatMessages")) - requestsBefore;
        const double pausesMs = pages * 50.0;
        const std::optional<int> row = screen.model()->rowOf(MessageId::fromNumber(target));
        const bool visible = row && screen.listView()->visibleRows().contains(*row);
        std::printf(
            "jump %d messages back: %d pages, flashed row shown after %8.1f ms = backend %.1f ms + pauses "
            "%.0f ms + the rest %.1f ms (target: the rest <= 300); row on screen: %s\n",
            ChatState::messageLimit * kPages, pages, totalMs, backendMs, pausesMs, totalMs - backendMs - pausesMs,
            visible ? "yes" : "no");
        screen.hide();
    }
}
