/*
 * Checks an event channel end to end inside one Engine. A plug-in-side EventChannel, registered
 * through the engine's registry under a thread policy, gets listen and cancel calls and keeps the
 * EventSink it is given. An app-side EventChannel on the engine's messenger opens EventStreams,
 * and a Recorder turns their event, error and done signals into one ordered list. The tests
 * compare that list after pushing through the sink from other threads, ending or cancelling the
 * stream, refusing a listen, or calling a name with no handler. A raw MethodChannel on the same
 * name sends bare method calls to show how the plug-in side answers them.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <mutex>
#include <thread>

#include "engine/engine.h"
#include "test_support.h"

using namespace engine;
using engine::testing::waitUntil;

namespace {

// The name both sides use, so the app's calls reach the plug-in's handler.
const QString eventsName = QStringLiteral("test.events");

// Records what reaches the application side, in order, on the GUI thread.
struct Recorder {
    // onGuiThread starts true and becomes false for good once any event arrives on another thread.
    explicit Recorder(EventStream *stream) {
        QObject::connect(stream, &EventStream::event, [this](const QVariant &e) {
            items.append(e);
            onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        QObject::connect(stream, &EventStream::error,
                         [this](const QString &code, const QString &message, const QVariant &) {
                             // Errors and the end of the stream become strings in the same list,
                             // so one comparison also checks their place among the events.
                             items.append(QStringLiteral("error:%1:%2").arg(code, message));
                         });
        QObject::connect(stream, &EventStream::done, [this] { items.append(QStringLiteral("done")); });
    }
    QVariantList items;
    bool onGuiThread = true;
};

// The plug-in side of a stream on its own thread, as the input plug-in serves its connection notices.
struct PluginStream {
    // The handler runs under the given thread policy; by default it gets a dedicated thread.
    explicit PluginStream(Engine &engine, ThreadPolicy policy = ThreadPolicy::dedicatedThread)
        : channel(engine.registry()->registrarForPlugin("plugin", policy)->messenger(), eventsName) {
        channel.setStreamHandler({
            .onListen = [this](const QVariant &arguments,
                               std::shared_ptr<EventSink> sink) -> std::optional<MethodResponse> {
                // A refusal answers with an error and returns before the listen is counted or the
                // sink is kept.
                if (arguments == QVariant("refuse"))
                    return MethodResponse::error("REFUSED", "Not now.");
                ++listens;
                handlerThread = QThread::currentThread();
                // The notice goes out before the sink is kept, so it is the first item of every
                // listen.
                sink->success(QVariantMap{{"event", "onServiceConnected"}});
                // The handler thread stores the sink while the test thread reads it, so both go
                // through the mutex.
                std::lock_guard lock(mutex);
                this->sink = sink;
                return std::nullopt;
            },
            .onCancel = [this](const QVariant &) -> std::optional<MethodResponse> {
                ++cancels;
                return std::nullopt;
            },
        });
    }
    std::shared_ptr<EventSink> currentSink() {
        std::lock_guard lock(mutex);
        return sink;
    }

    EventChannel channel;
    // Atomic because they are changed on the handler thread and read on the test thread.
    std::atomic_int listens{0};
    std::atomic_int cancels{0};
    std::atomic<QThread *> handlerThread{nullptr};
    std::mutex mutex;
    std::shared_ptr<EventSink> sink;
};

const QVariant connected = QVariantMap{{"event", "onServiceConnected"}};

TEST(EventChannel, ListenDeliversEventsInOrderUntilCancelled) {
    Engine engine;
    PluginStream plugin(engine);
    EventChannel app(engine.messenger(), eventsName);
    EventStream *stream = app.receiveBroadcastStream();
    Recorder recorder(stream);
    ASSERT_TRUE(waitUntil([&] { return plugin.currentSink() != nullptr; }));
    // The handler has to run off the GUI thread under the dedicated-thread policy.
    EXPECT_NE(plugin.handlerThread.load(), QCoreApplication::instance()->thread());

    // Sent from a thread that is neither the GUI's nor the handler's.
    std::thread sender([sink = plugin.currentSink()] {
        // Pushed from a third thread: 100 events, then an error.
        for (int i = 0; i < 100; ++i) sink->success(i);
        sink->error("E", "late");
    });
    sender.join();
    // 1 notice + 100 events + 1 error = 102 items, expected in exactly the order they were sent.
    ASSERT_TRUE(waitUntil([&] { return recorder.items.size() == 102; }));
    QVariantList expected{connected};
    for (int i = 0; i < 100; ++i) expected.append(i);
    expected.append(QStringLiteral("error:E:late"));
    EXPECT_EQ(recorder.items, expected);
    EXPECT_TRUE(recorder.onGuiThread);

    // The stream stops listening at once, while the cancel reaches the plug-in asynchronously,
    // hence the wait below.
    stream->cancel();
    EXPECT_FALSE(stream->isListening());
    ASSERT_TRUE(waitUntil([&] { return plugin.cancels.load() == 1; }));
    // After the cancel the sink is inactive, and an event sent through it is dropped, so the count
    // stays at 102.
    EXPECT_FALSE(plugin.currentSink()->isActive());
    plugin.currentSink()->success(QStringLiteral("after cancel"));
    // Gives any queued delivery the chance to run before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.items.size(), 102);
    // Here the caller owns the stream it was handed and deletes it.
    delete stream;
}

TEST(EventChannel, EachListenGetsItsOwnConnectionNotice) {
    Engine engine;
    PluginStream plugin(engine);
    EventChannel app(engine.messenger(), eventsName);
    // A second round shows a fresh listen is possible after a cancel, and that each round adds
    // exactly one listen.
    for (int round = 1; round <= 2; ++round) {
        std::unique_ptr<EventStream> stream(app.receiveBroadcastStream());
        Recorder recorder(stream.get());
        ASSERT_TRUE(waitUntil([&] { return recorder.items.size() == 1; }));
        EXPECT_EQ(recorder.items.first(), connected);
        EXPECT_EQ(plugin.listens.load(), round);
        stream.reset();  // destroying the stream cancels it
        // The wait matches the round number, as each destroyed stream adds one cancel.
        ASSERT_TRUE(waitUntil([&] { return plugin.cancels.load() == round; }));
    }
}

TEST(EventChannel, EndOfStreamFinishesTheStream) {
    Engine engine;
    // The same behaviour under the serial-worker policy.
    PluginStream plugin(engine, ThreadPolicy::serialWorker);
    EventChannel app(engine.messenger(), eventsName);
    std::unique_ptr<EventStream> stream(app.receiveBroadcastStream());
    Recorder recorder(stream.get());
    ASSERT_TRUE(waitUntil([&] { return plugin.currentSink() != nullptr; }));
    plugin.currentSink()->success(1);
    plugin.currentSink()->endOfStream();
    plugin.currentSink()->success(2);  // dropped: the stream has ended
    // The notice, the one event sent before the end, and done: 3 items, with nothing from the
    // later success.
    ASSERT_TRUE(waitUntil([&] { return recorder.items.size() == 3; }));
    EXPECT_EQ(recorder.items, (QVariantList{connected, 1, QStringLiteral("done")}));
    EXPECT_FALSE(stream->isListening());
}

TEST(EventChannel, RefusedOrMissingStreamsReportAnError) {
    Engine engine;
    PluginStream plugin(engine);
    EventChannel app(engine.messenger(), eventsName);
    // The argument reaches the plug-in's onListen, which refuses it.
    std::unique_ptr<EventStream> refused(app.receiveBroadcastStream(QStringLiteral("refuse")));
    Recorder refusedRecorder(refused.get());
    ASSERT_TRUE(waitUntil([&] { return !refusedRecorder.items.isEmpty(); }));
    EXPECT_EQ(refusedRecorder.items, QVariantList{QStringLiteral("error:REFUSED:Not now.")});
    // The refusal returns before the counter, so the count stays 0.
    EXPECT_EQ(plugin.listens.load(), 0);
    EXPECT_FALSE(refused->isListening());

    // No handler is registered under this name, so the listen comes back as NOT_IMPLEMENTED.
    EventChannel nobody(engine.messenger(), "test.nobody");
    std::unique_ptr<EventStream> missing(nobody.receiveBroadcastStream());
    Recorder missingRecorder(missing.get());
    ASSERT_TRUE(waitUntil([&] { return !missingRecorder.items.isEmpty(); }));
    EXPECT_TRUE(missingRecorder.items.first().toString().startsWith("error:NOT_IMPLEMENTED:"));
}

TEST(EventChannel, CancelWithoutListeningIsAnErrorAndUnknownMethodsAreNotImplemented) {
    Engine engine;
    PluginStream plugin(engine);
    // A method channel on the stream's name sends bare method calls, as a stream would for listen
    // and cancel.
    MethodChannel raw(engine.messenger(), eventsName);
    EXPECT_EQ(engine::testing::await(raw.invokeMethod("cancel")),
              MethodResponse::error("error", "No active stream to cancel"));
    EXPECT_EQ(engine::testing::await(raw.invokeMethod("pause")), MethodResponse::notImplemented());
    // A cancel with no active stream never reaches onCancel.
    EXPECT_EQ(plugin.cancels.load(), 0);
}

}  // namespace
