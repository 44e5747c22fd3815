// Replays 100,000 real-time events through the real-time client's frame decoding and
// the chat engine's handlers, with 1,000 conversations loaded and a 10,000-message
// thread open. The backend answers from memory and the notifier does nothing. Prints
// events per CPU second and the memory the loaded thread takes per message: the whole
// heap (malloc's own count, which Qt's strings and lists allocate from directly), the
// resident memory, and the part allocated through operator new.
#include <malloc.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "bench_clock.h"
#include "blocs/chat/chat_cubit.h"
#include "data/logger/logger_repository.h"
#include "fake_realtime_server.h"
#include "memory_chat_backend.h"
#include "realtime/client.h"
#include "realtime/frame_codec.h"
#include "realtime/proto/client_protocol.pb.h"
#include "realtime/subscription.h"

// Heap bytes allocated minus bytes freed while counting is on, over the whole process.
// Counting is on only around what is measured, so the replay pays nothing for it.
namespace {
std::atomic<bool> counting{false};
std::atomic<long long> countedBytes{0};
}  // namespace

void *operator new(std::size_t size) {
    void *p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    if (counting.load(std::memory_order_relaxed)) {
        countedBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
    }
    return p;
}
void operator delete(void *p) noexcept {
    if (p != nullptr) {
        if (counting.load(std::memory_order_relaxed)) {
            countedBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
        }
        std::free(p);
    }
}
void operator delete(void *p, std::size_t) noexcept {
    operator delete(p);
}

namespace realtime {
// Feeds frames to a client as if they came from its socket.
class ClientProbe {
public:
    static void feed(Client &client, const QByteArray &frame) { client.onFrame(frame); }
};
}  // namespace realtime

namespace {

using namespace std::chrono_literals;

constexpr int kConversations = 1000;
constexpr qint64 kOpenConversation = 1;
constexpr int kThreadMessages = 10000;
constexpr int kEvents = 100000;
constexpr int kPerFrame = 50;  // publications that arrive together in one frame
constexpr qint64 kClientId = 42;
constexpr qint64 kAgentId = 7;

class StaticSession : public ChatSession {
public:
    bool isLoggedIn() const override { return true; }
    std::optional<qint64> clientId() const override { return kClientId; }
    QCoro::Task<void> logout() override { co_return; }
    void notifyError(const std::exception_ptr &) override {}
};

class Unfocused : public WindowFocusQuery {
public:
    QCoro::Task<bool> isWindowFocused() override { co_return false; }
};

class SilentNotifications : public ChatNotificationPoster {
public:
    long long posted = 0;
    QCoro::Task<void> showChatNotification(QString, QString, QJsonObject) override {
        ++posted;
        co_return;
    }
};

QByteArray payload(const QString &event, const QJsonObject &data) {
    return QJsonDocument(QJsonObject{{QStringLiteral("event"), event}, {QStringLiteral("eventData"), data}})
        .toJson(QJsonDocument::Compact);
}

// The fixed mix: 60 % new messages to other conversations, 20 % typing, 10 %
// reactions and 10 % edits in the open thread.
QList<QByteArray> buildFrames(long long &bytes) {
    QRandomGenerator random(20240301);
    QList<QByteArray> frames;
    QByteArray frame;
    qint64 nextMessageId = 50000000;
    for (int i = 0; i < kEvents; ++i) {
        const int kind = i % 10;
        qint64 conversation = kOpenConversation;
        QByteArray data;
        if (kind < 6) {
            conversation = 2 + random.bounded(kConversations - 1);
            QJsonObject message = MemoryChatBackend::messageJson(
                ++nextMessageId, conversation, kAgentId,
                QStringLiteral("A new message from the agent, number %1").arg(i), 1700000000000 + i);
            message.insert(QStringLiteral("messageId"), nextMessageId);
            message.insert(QStringLiteral("messagesStatus"), QJsonArray());
            data = payload(QStringLiteral("message_sent"), message);
        } else if (kind < 8) {
            conversation = 1 + random.bounded(kConversations);
            data = payload(QStringLiteral("typing"),
                           QJsonObject{{QStringLiteral("conversationId"), conversation},
                                       {QStringLiteral("agentId"), kAgentId},
                                       {QStringLiteral("agentName"), QStringLiteral("Agnes Agent")},
                                       {QStringLiteral("type"), QStringLiteral("agent")},
                                       {QStringLiteral("isTyping"), random.bounded(4) != 0}});
        } else if (kind == 8) {
            const qint64 target = 1 + random.bounded(kThreadMessages);
            const QJsonObject reactions{
                {QStringLiteral("\U0001F44D"),
                 QJsonObject{{QStringLiteral("count"), 1 + random.bounded(5)},
                             {QStringLiteral("reactors"),
                              QJsonArray{QJsonObject{{QStringLiteral("agentId"), kAgentId},
                                                     {QStringLiteral("name"), QStringLiteral("Agnes Agent")}}}}}}};
            data = payload(QStringLiteral("message_reaction_updated"),
                           QJsonObject{{QStringLiteral("conversationId"), kOpenConversation},
                                       {QStringLiteral("messageId"), target},
                                       {QStringLiteral("reactionsMap"), reactions}});
        } else {
            const qint64 target = 1 + random.bounded(kThreadMessages);
            data = payload(QStringLiteral("message_edited"),
                           QJsonObject{{QStringLiteral("conversationId"), kOpenConversation},
                                       {QStringLiteral("messageId"), target},
                                       {QStringLiteral("content"), QStringLiteral("Edited text %1").arg(i)},
                                       {QStringLiteral("mentions"), QJsonArray()},
                                       {QStringLiteral("editedBy"), QStringLiteral("agent")}});
        }
        bytes += data.size();
        realtime::wire::Reply reply;
        reply.mutable_push()->set_channel(ChatCubit::getChannel(conversation).toStdString());
        reply.mutable_push()->mutable_pub()->set_data(data.constData(), std::size_t(data.size()));
        realtime::frame::append(frame, reply);
        if ((i + 1) % kPerFrame == 0) {
            frames.append(frame);
            frame.clear();
        }
    }
    if (!frame.isEmpty()) {
        frames.append(frame);
    }
    return frames;
}

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Parameters, not lambda captures: a coroutine's captures die with its lambda.
QCoro::Task<void> completeInto(QCoro::Task<void> task, bool *done) {
    co_await std::move(task);
    *done = true;
}

void run(QCoro::Task<void> task) {
    bool done = false;
    auto runner = completeInto(std::move(task), &done);
    waitFor([&] { return done; }, 120s);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("velmora.realtime.info=false\nvelmora.realtime.debug=false"));
    long long logLines = 0;
    // "--show-log" prints the engine's log lines to the error output as well.
    const bool showLog = app.arguments().contains(QStringLiteral("--show-log"));
    // "--turn-per-frame" lets the event loop run after each frame, as when every frame
    // comes in a read of its own; by default the frames come as one backlog, handled in
    // one turn of the loop.
    const bool turnPerFrame = app.arguments().contains(QStringLiteral("--turn-per-frame"));
    LoggerRepository::instance().setSink([&logLines, showLog](const QString &line) {
        ++logLines;
        if (showLog) {
            std::fprintf(stderr, "%s\n", qPrintable(line));
        }
    });

    FakeRealtimeServer server;
    server.setChannelTokensRequired(false);
    // The client's own presence, as the service describes a connection.
    server.addConnectionToken(QStringLiteral("bench-token"), QString::number(kClientId),
                              QJsonDocument(QJsonObject{{QStringLiteral("userId"), kClientId},
                                                        {QStringLiteral("type"), QStringLiteral("client")},
                                                        {QStringLiteral("username"), QStringLiteral("Ada")}})
                                  .toJson(QJsonDocument::Compact));
    if (!server.listen(0)) {
        std::fprintf(stderr, "the fake real-time server could not listen\n");
        return 1;
    }
    MemoryChatBackend backend(server.url().toString(), kClientId, kAgentId);
    backend.seed(kConversations, kOpenConversation, kThreadMessages);
    StaticSession session;
    Unfocused focus;
    SilentNotifications notifications;
    ChatCubit cubit(ChatCubit::Services{backend, session, LoggerRepository::instance(), focus, notifications});

    // 1,000 conversations, every channel subscribed.
    run(cubit.activateConversations(false));
    while (cubit.state().hasMoreConversations) {
        run(cubit.loadMoreConversations());
    }
    const bool subscribed = waitFor(
        [&] {
            // Subscribed on both sides: a publication to a channel whose subscribe reply
            // has not arrived would be dropped.
            const QList<realtime::Subscription *> subscriptions = cubit.realtimeClient() != nullptr
                                                                      ? cubit.realtimeClient()->subscriptions()
                                                                      : QList<realtime::Subscription *>();
            return subscriptions.size() >= kConversations &&
                   std::all_of(subscriptions.cbegin(), subscriptions.cend(), [](const realtime::Subscription *s) {
                       return s->state() == realtime::SubscriptionState::Subscribed;
                   });
        },
        60s);
    if (!subscribed || cubit.state().conversations.size() != kConversations) {
        std::fprintf(stderr, "set-up failed: %lld conversations, subscribed=%d\n",
                     (long long)cubit.state().conversations.size(), subscribed);
        return 1;
    }

    // What the subscriptions brought (the joins of the client's own presence) is handled
    // before the replay, not during it.
    {
        long long settled = -1;
        long long seen = 0;
        const QMetaObject::Connection counting =
            QObject::connect(&cubit, &ChatCubit::stateChanged, [&seen] { ++seen; });
        while (settled != seen + logLines) {
            settled = seen + logLines;
            QDeadlineTimer quiet(200ms);
            while (!quiet.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            }
        }
        QObject::disconnect(counting);
    }

    // The 10,000-message thread, page by page as the screen scrolls.
    const GetChatItem open = *cubit.state().conversations.find(kOpenConversation);
    countedBytes = 0;
    const long long heapBefore = heapInUse();
    const double rssBefore = rssMiB();
    counting = true;
    cubit.selectConversation(open);
    QElapsedTimer loading;
    loading.start();
    for (int page = 0; page <= kThreadMessages / ChatState::messageLimit + 1; ++page) {
        run(cubit.loadMessages());
    }
    const double loadSeconds = double(loading.nsecsElapsed()) / 1e9;
    counting = false;
    const qsizetype loaded = cubit.state().selectedConversationMessages.size();
    const long long threadBytes = countedBytes.load();
    const long long heapBytes = heapInUse() - heapBefore;
    const double rssBytes = (rssMiB() - rssBefore) * 1024 * 1024;

    long long payloadBytes = 0;
    const QList<QByteArray> frames = buildFrames(payloadBytes);
    realtime::Client *client = cubit.realtimeClient();
    long long changes = 0;
    QObject::connect(&cubit, &ChatCubit::stateChanged, [&changes] { ++changes; });

    logLines = 0;  // the replay's own lines
    QElapsedTimer replay;
    const double cpuBefore = threadCpuMs() / 1e3;
    replay.start();
    BENCH_MEASURED_BEGIN();
    for (const QByteArray &frame : frames) {
        realtime::ClientProbe::feed(*client, frame);
        if (turnPerFrame) {
            QCoreApplication::processEvents();
        }
    }
    // Whatever the events queued is part of their work: the clock runs until it is done.
    for (int quiet = 0; quiet < 3;) {
        const long long before = changes + notifications.posted;
        QCoreApplication::processEvents();
        quiet = changes + notifications.posted == before ? quiet + 1 : 0;
    }
    const double seconds = double(replay.nsecsElapsed()) / 1e9;
    const double cpuSeconds = threadCpuMs() / 1e3 - cpuBefore;
    BENCH_MEASURED_END();

    std::printf("chat replay: %d conversations loaded, thread of %lld messages open (loaded in %.2f s)\n",
                kConversations, (long long)loaded, loadSeconds);
    std::printf(
        "events: %d in %zu frames (%lld payload bytes) %s, mix 60%% messages elsewhere, 20%% typing, "
        "10%% reactions, 10%% edits in the open thread\n",
        kEvents, size_t(frames.size()), payloadBytes, turnPerFrame ? "each in a turn of its own" : "as one backlog");
    std::printf(
        "replay: %.3f s wall, %.0f events/s, %lld state changes, %lld notifications, %lld log lines "
        "(%.2f per 1,000 events); load average %.1f\n",
        seconds, kEvents / seconds, changes, notifications.posted, logLines, logLines * 1000.0 / kEvents,
        loadAverage());
    std::printf("replay CPU time of the engine's thread: %.3f s, %.0f events per CPU second (target >= 100000)\n",
                cpuSeconds, kEvents / cpuSeconds);
    std::printf(
        "thread memory per loaded message: %.0f bytes of heap (target < 2048; malloc in use, every "
        "allocation), %.0f bytes resident, %.0f bytes through operator new; %lld messages\n",
        double(heapBytes) / double(loaded), rssBytes / double(loaded), double(threadBytes) / double(loaded),
        (long long)loaded);
    std::printf("thread after replay: %lld messages\n", (long long)cubit.state().selectedConversationMessages.size());
    return 0;
}
