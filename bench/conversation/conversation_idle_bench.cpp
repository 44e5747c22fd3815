// The processor time a signed-in client costs while nothing happens: the chats pane with
// 1,000 conversations and a conversation open (its animated background, the composer, the
// list's clock), connected to a real-time server on loopback that sends nothing. An
// agent types and stops first, so the typing row has been shown and hidden. Prints the
// share of one core over 20 s of idle, the timers that fired meanwhile, and whether a
// scroll still moves the background's glows.
//   conversation_idle_bench [SECONDS]   (offscreen unless QT_QPA_PLATFORM says otherwise)
#include <pthread.h>
#include <sys/resource.h>

#include <ctime>

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_chat_ports.h"
#include "bench_clock.h"
#include "blocs/chat/chat_cubit.h"
#include "data/logger/logger_repository.h"
#include "fake_realtime_server.h"
#include "localization/translations.h"
#include "memory_chat_backend.h"
#include "screen_fonts_warm_up.h"
#include "screens/chats/chats_desktop_pane.h"
#include "screens/conversation/conversation_screen.h"
#include "themes/theme_manager.h"
#include "ui/common/cursor_blink_rest.h"
#include "ui/conversation/chat_background.h"
#include "ui/conversation/message_list_view.h"

namespace {

using namespace bench;
using namespace std::chrono_literals;

constexpr int kConversations = 1000;
constexpr int kThreadMessages = 300;
constexpr double kTargetPercent = 0.5;

// Processor time of the whole process (every thread), in seconds.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The event loop as the application runs it: asleep until something wakes it.
void runFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout.count()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Counts timer events by the class (and name) of the object they wake.
class TimerCensus : public QObject {
public:
    bool counting = false;
    QHash<QString, int> fired;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (counting && event->type() == QEvent::Timer) {
            QString name = QString::fromLatin1(watched->metaObject()->className());
            if (!watched->objectName().isEmpty()) {
                name += QStringLiteral(" \"") + watched->objectName() + u'"';
            }
            if (const auto *timer = qobject_cast<const QTimer *>(watched)) {
                name += QStringLiteral(" (%1 ms)").arg(timer->interval());
            }
            if (const QObject *owner = watched->parent()) {
                name += QStringLiteral(" in ") + QString::fromLatin1(owner->metaObject()->className());
                if (!owner->objectName().isEmpty()) {
                    name += QStringLiteral(" \"") + owner->objectName() + u'"';
                }
            }
            ++fired[name];
        }
        return false;
    }
};

QByteArray typingPayload(bool typing) {
    return QJsonDocument(QJsonObject{{QStringLiteral("event"), QStringLiteral("typing")},
                                     {QStringLiteral("eventData"),
                                      QJsonObject{{QStringLiteral("conversationId"), kOpenConversation},
                                                  {QStringLiteral("agentId"), kAgentId},
                                                  {QStringLiteral("agentName"), QStringLiteral("Agnes Agent")},
                                                  {QStringLiteral("type"), QStringLiteral("agent")},
                                                  {QStringLiteral("isTyping"), typing}}}})
        .toJson(QJsonDocument::Compact);
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    LoggerRepository::instance().setSink([](const QString &) {});
    FallbackTranslations::preload();
    const QStringList args = QCoreApplication::arguments();
    bool given = false;
    const int seconds = args.size() > 1 ? args[1].toInt(&given) : 0;
    const std::chrono::seconds idle(given && seconds > 0 ? seconds : 20);

    // The real-time server stands for a remote one: it runs on a thread of its own, whose
    // processor time is not the client's and is left out of the figure.
    QThread serverThread;
    serverThread.start();
    QObject serverAnchor;
    serverAnchor.moveToThread(&serverThread);
    FakeRealtimeServer *server = nullptr;
    clockid_t serverClock{};
    bool listening = false;
    const auto onServer = [&](const std::function<void()> &work) {
        QMetaObject::invokeMethod(&serverAnchor, work, Qt::BlockingQueuedConnection);
    };
    onServer([&] {
        pthread_getcpuclockid(pthread_self(), &serverClock);
        server = new FakeRealtimeServer;
        server->setChannelTokensRequired(false);
        server->addConnectionToken(QStringLiteral("bench-token"), QString::number(kClientId));
        listening = server->listen(0);
    });
    if (!listening) {
        std::fprintf(stderr, "the fake real-time server could not listen\n");
        return 1;
    }
    const auto serverCpuSeconds = [&] {
        timespec used{};
        clock_gettime(serverClock, &used);
        return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
    };
    const auto subscribers = [&](const QString &channel) {
        qsizetype count = 0;
        onServer([&] { count = server->subscribers(channel).size(); });
        return count;
    };
    const auto publish = [&](const QString &channel, const QByteArray &data) {
        onServer([&] { server->publish(channel, data); });
    };
    QString serverUrl;
    onServer([&] { serverUrl = server->url().toString(); });
    MemoryChatBackend backend(serverUrl, kClientId, kAgentId);
    backend.seed(kConversations, kOpenConversation, kThreadMessages);
    SignedInSession session;
    FocusedWindow focus;
    SilentNotifications notifications;
    ChatCubit cubit(ChatCubit::Services{backend, session, LoggerRepository::instance(), focus, notifications});
    ThemeManager::instance().apply();
    warmUpScreenFonts(14);
    CursorBlinkRest cursorBlinkRest;  // as the application installs it

    ConversationServices services;
    services.chat = &cubit;
    services.clientId = []() -> std::optional<qint64> { return kClientId; };
    ChatsDesktopPane pane(services);
    pane.resize(1200, 800);
    pane.show();
    pane.activateWindow();
    const QString channel = ChatCubit::getChannel(kOpenConversation);
    if (!waitFor([&] { return cubit.state().conversations.size() > 0 && subscribers(channel) == 1; }, 30s)) {
        std::fprintf(stderr, "the pane did not load its conversations and subscribe\n");
        return 1;
    }
    cubit.selectConversation(*cubit.state().conversations.find(kOpenConversation));
    if (!waitFor([&] { return cubit.state().selectedConversationMessages.size() > 0; }, 30s)) {
        std::fprintf(stderr, "the conversation did not open\n");
        return 1;
    }
    ConversationScreen *screen = pane.conversationScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "no conversation screen\n");
        return 1;
    }
    // An agent types, then stops: the typing row comes and goes.
    publish(channel, typingPayload(true));
    waitFor([&] { return cubit.state().typingMap.contains(kOpenConversation); }, 5s);
    runFor(300ms);
    publish(channel, typingPayload(false));
    waitFor([&] { return !cubit.state().typingMap.contains(kOpenConversation); }, 5s);
    runFor(1s);  // the open settles (read marking, layout)

    TimerCensus census;
    app.installEventFilter(&census);
    ChatBackground *background = screen->background();
    const int framesBefore = background->shownFrames();
    census.counting = true;
    const double cpuBefore = processCpuSeconds() - serverCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(idle);
    const double cpu = processCpuSeconds() - serverCpuSeconds() - cpuBefore;
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    census.counting = false;
    const double percent = cpu / elapsed * 100.0;

    std::printf("idle, signed in, a conversation open (%d conversations, %d messages), %s\n", kConversations,
                kThreadMessages, qPrintable(QGuiApplication::platformName()));
    std::printf(
        "idle CPU over %.1f s: %.2f %% of a core (target <= %.1f): %.3f s of processor time; load average %.1f\n",
        elapsed, percent, kTargetPercent, cpu, loadAverage());
    std::printf("background frames shown while idle: %d; drift %s at the end\n",
                background->shownFrames() - framesBefore, background->isAnimating() ? "running" : "resting");
    std::vector<std::pair<int, QString>> timers;
    for (auto it = census.fired.cbegin(); it != census.fired.cend(); ++it) {
        timers.emplace_back(it.value(), it.key());
    }
    std::sort(timers.rbegin(), timers.rend());
    std::printf("timer events while idle: %zu sources\n", timers.size());
    for (size_t i = 0; i < std::min<size_t>(timers.size(), 8); ++i) {
        std::printf("  %6d  %s\n", timers[i].first, qPrintable(timers[i].second));
    }

    // The user scrolls: the glows shift with the thread, as before the drift rested.
    MessageListView *list = screen->listView();
    const QImage before = background->grab().toImage();
    list->scrollByPixels(-600);
    QApplication::processEvents();
    const bool shifted = background->grab().toImage() != before;
    std::printf("a scroll at rest moves the background's glows: %s\n", shifted ? "yes" : "NO");
    std::printf("%s\n", percent <= kTargetPercent && shifted ? "target met" : "TARGET MISSED");
    onServer([&] { delete server; });
    serverThread.quit();
    serverThread.wait();
    return 0;
}
