/*
 * Tests run method calls end to end, from an application-side MethodChannel on the engine's
 * messenger to a plugin-side MethodChannel on a registrar's messenger. They cover the thread each
 * handler runs on, the thread each caller resumes on, every kind of answer, malformed bytes,
 * arrival order and shutdown. The call coroutine records the response together with the thread it
 * resumed on. invoke blocks on that coroutine through await and turns a missing answer into a
 * TEST_TIMEOUT error, so one hung call fails its own expectation. Short checks of PluginRegistry
 * registrars and MethodResult::capture close the file.
 */
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDate>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "engine/engine.h"
#include "test_support.h"

using namespace engine;
using engine::testing::await;
using engine::testing::hex;
using engine::testing::waitUntil;

namespace {

// Both sides of each test must use the same name, since the messenger pairs caller and handler by
// channel name.
const QString channelName = QStringLiteral("test.channel");

// Pairs the response with the thread the coroutine continued on after co_await, so tests can check
// where the caller resumed.
struct Outcome {
    MethodResponse response;
    // Stays null until the coroutine has resumed and finished.
    QThread *resumedOn = nullptr;
};

// method and arguments are taken by value so they live in the coroutine frame and stay valid
// across the suspension, even when the caller passed temporaries such as "tap".
QCoro::Task<Outcome> call(MethodChannel *channel, QString method, QVariant arguments = {}) {
    Outcome outcome;
    outcome.response = co_await channel->invokeMethod(method, arguments);
    // Read immediately after the co_await, so it names the thread invokeMethod resumed on and no
    // later hop.
    outcome.resumedOn = QThread::currentThread();
    co_return outcome;
}

// Blocks through await; a call that never completes yields an empty optional instead of hanging
// the test.
MethodResponse invoke(MethodChannel &channel, const QString &method, const QVariant &arguments = {}) {
    const auto outcome = await(call(&channel, method, arguments));
    // EXPECT rather than ASSERT because this helper returns a value, and ASSERT can only be used
    // in functions returning void.
    EXPECT_TRUE(outcome.has_value()) << "no answer to " << method.toStdString();
    // The fallback error makes the caller's comparison fail visibly instead of dereferencing an
    // empty optional.
    return outcome ? outcome->response : MethodResponse::error("TEST_TIMEOUT");
}

// A dedicatedThread registrar named "platform" must run the handler on its own named thread, and
// the caller must still resume on the application's main thread.
TEST(MethodChannel, HandlerRunsOnItsThreadAndTheCallerResumesOnTheGuiThread) {
    Engine engine;
    auto *registrar = engine.registry()->registrarForPlugin("input", ThreadPolicy::dedicatedThread, "platform");
    MethodChannel plugin(registrar->messenger(), channelName);
    // Atomic because the handler thread writes it and the test thread reads it.
    std::atomic<QThread *> handlerThread{nullptr};
    plugin.setMethodCallHandler([&](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        handlerThread = QThread::currentThread();
        // Echoing method and arguments back lets the assertion below check that both survived
        // encoding and decoding unchanged.
        result->success(QVariantMap{{"method", call.method}, {"arguments", call.arguments}});
    });

    MethodChannel app(engine.messenger(), channelName);
    // Types that only survive a real trip through the bytes if the codec keeps them.
    const QVariant arguments = QVariantMap{
        {"ints", QVariant::fromValue(QList<qint32>{1, 2})},
        {"big", qlonglong(1) << 40},
        {"keyed", QVariant::fromValue(EncodableMap{{{1, QStringLiteral("one")}}})},
    };
    const auto outcome = await(call(&app, "tap", arguments));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->resumedOn, QCoreApplication::instance()->thread());
    ASSERT_NE(handlerThread.load(), nullptr);
    EXPECT_NE(handlerThread.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(handlerThread.load()->objectName(), "platform");
    ASSERT_TRUE(outcome->response.isSuccess());
    // Equality only holds if the qint32 list, the 64-bit integer and the integer-keyed
    // EncodableMap keep their types across both trips.
    EXPECT_EQ(outcome->response.value, QVariant(QVariantMap{{"method", "tap"}, {"arguments", arguments}}));
}

// The caller lives on a worker thread with its own loop, and a third thread sends the answer; the
// caller must resume on its own thread.
TEST(MethodChannel, AnswerFromAnyThreadComesBackOnTheCallingThread) {
    Engine engine;
    auto *registrar = engine.registry()->registrarForPlugin("keychain", ThreadPolicy::serialWorker);
    MethodChannel plugin(registrar->messenger(), channelName);
    std::vector<std::thread> answerers;
    plugin.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> result) {
        // The result is moved into a new std::thread, so success is called off the handler thread
        // after the handler has returned.
        answerers.emplace_back([result = std::move(result)] { result->success(QStringLiteral("from a thread")); });
    });

    // The caller is a worker thread with its own event loop; the handler's answer comes from a third thread.
    QThread callerThread;
    callerThread.start();
    QObject callerContext;
    // Moving the context object makes the queued lambda below run on callerThread, so the
    // coroutine starts there.
    callerContext.moveToThread(&callerThread);
    MethodChannel app(engine.messenger(), channelName);
    // Shared because the lambda on callerThread fills it while the test thread polls it.
    auto outcome = std::make_shared<std::optional<Outcome>>();
    QMetaObject::invokeMethod(&callerContext,
                              [&app, outcome] { engine::testing::storeResult(call(&app, "get"), outcome); });
    EXPECT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    // The loop is stopped and the thread joined before the checks, so nothing still writes to
    // outcome while it is read.
    callerThread.quit();
    callerThread.wait();
    // Every std::thread must be joined before the vector is destroyed, or destroying a joinable
    // thread terminates the process.
    for (auto &answerer : answerers) answerer.join();
    ASSERT_TRUE(outcome->has_value());
    // Neither the main thread nor an answerer thread: the caller resumed on the thread that made
    // the call.
    EXPECT_EQ((*outcome)->resumedOn, &callerThread);
    EXPECT_EQ((*outcome)->response, MethodResponse::success(QStringLiteral("from a thread")));
}

// The handler blocks its dedicated thread on a semaphore that only a main-thread timer releases,
// so the call can only finish if the main event loop keeps running meanwhile.
TEST(MethodChannel, BlockedHandlerOnItsOwnThreadLeavesTheGuiEventLoopRunning) {
    Engine engine;
    auto *registrar = engine.registry()->registrarForPlugin("input", ThreadPolicy::dedicatedThread);
    MethodChannel plugin(registrar->messenger(), channelName);
    std::atomic_bool started{false};
    QSemaphore release;
    plugin.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> result) {
        started = true;
        // Only the GUI thread's event loop can release this: were it blocked, the call would never end.
        result->success(release.tryAcquire(1, engine::testing::eventTimeoutMs));
    });
    MethodChannel app(engine.messenger(), channelName);
    auto outcome = std::make_shared<std::optional<Outcome>>();
    // The call is started without awaiting it, so the test can first see the handler begin and
    // then release it.
    engine::testing::storeResult(call(&app, "longPress"), outcome);
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    // A zero-delay single shot runs only when the main thread's event loop processes events, which
    // waitUntil has to allow.
    QTimer::singleShot(0, [&] { release.release(); });
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ((*outcome)->response, MethodResponse::success(true));
}

// One handler branches on the method name to produce each kind of answer, including no answer, a
// thrown exception and an unencodable value.
TEST(MethodChannel, AnswersOfEveryKind) {
    Engine engine;
    auto *registrar = engine.registry()->registrarForPlugin("plugin", ThreadPolicy::dedicatedThread);
    MethodChannel plugin(registrar->messenger(), channelName);
    plugin.setMethodCallHandler([](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        if (call.method == "error")
            result->error("ACTION_FAILED", "It failed.", QVariantMap{{"step", 2}});
        else if (call.method == "unknown")
            result->notImplemented();
        else if (call.method == "twice") {
            // Only the first answer counts; the caller below expects 1, so the second success has
            // no effect.
            result->success(1);
            result->success(2);
        } else if (call.method == "throw")
            throw std::runtime_error("boom");
        else if (call.method == "unencodable")
            result->success(QDate(2024, 1, 2));
        // "drop": the result goes out of scope unanswered
    });
    MethodChannel app(engine.messenger(), channelName);

    EXPECT_EQ(invoke(app, "error"), MethodResponse::error("ACTION_FAILED", "It failed.", QVariantMap{{"step", 2}}));
    EXPECT_EQ(invoke(app, "unknown"), MethodResponse::notImplemented());
    EXPECT_EQ(invoke(app, "twice"), MethodResponse::success(1));
    // Destroying the MethodResult without answering it produces the noReply error code.
    EXPECT_EQ(invoke(app, "drop").errorCode, errors::noReply);
    // An exception thrown by the handler also ends as noReply rather than escaping to the caller.
    EXPECT_EQ(invoke(app, "throw").errorCode, errors::noReply);
    // A QDate has no wire encoding, so the caller gets encodeFailed instead of a value.
    EXPECT_EQ(invoke(app, "unencodable").errorCode, errors::encodeFailed);

    MethodChannel nobody(engine.messenger(), "test.unregistered");
    // A channel that has no handler answers notImplemented.
    EXPECT_EQ(invoke(nobody, "anything"), MethodResponse::notImplemented());

    // Clearing the handler makes later calls on the same channel answer notImplemented, as an
    // unregistered channel would.
    plugin.setMethodCallHandler(nullptr);
    EXPECT_EQ(invoke(app, "error"), MethodResponse::notImplemented());
}

// The plugin is set up directly on the engine's messenger, with no registrar, so its handler is
// not on a dedicated plugin thread.
TEST(MethodChannel, UnencodableArgumentsNeverReachTheHandler) {
    Engine engine;
    MethodChannel plugin(engine.messenger(), channelName);
    std::atomic_int calls{0};
    plugin.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> result) {
        ++calls;
        result->success();
    });
    MethodChannel app(engine.messenger(), channelName);
    // The QDate makes the arguments fail to encode on the caller's side, so this call never
    // reaches the handler.
    EXPECT_EQ(invoke(app, "m", QVariantList{QDate(2024, 1, 2)}).errorCode, errors::encodeFailed);
    EXPECT_EQ(invoke(app, "m").kind, MethodResponse::Kind::success);
    // One call reached the handler: the second invoke, never the first.
    EXPECT_EQ(calls.load(), 1);
}

// Raw bytes are sent and answered past the MethodChannel layer; a bad call yields an error
// envelope, and an undecodable reply yields an error on the caller's side.
TEST(MethodChannel, MalformedBytesBecomeErrorsOnBothEnds) {
    Engine engine;
    MethodChannel plugin(engine.messenger(), channelName);
    plugin.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> result) { result->success(); });
    // These bytes are the truncated-name case that the codec tests reject, sent straight to the
    // messenger.
    const auto reply = await(engine.messenger()->send(channelName, hex("07 05 61")));
    ASSERT_TRUE(reply.has_value());
    const auto decoded = StandardMethodCodec::decodeEnvelope(*reply);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->errorCode, errors::malformedCall);

    // This raw handler replies with bytes that do not form a valid envelope, so invokeMethod
    // reports malformedReply.
    engine.messenger()->setMessageHandler("test.garbage",
                                          [](const QByteArray &, BinaryReply answer) { answer(hex("05 ff")); });
    MethodChannel garbage(engine.messenger(), "test.garbage");
    EXPECT_EQ(invoke(garbage, "m").errorCode, errors::malformedReply);
}

// Fifty calls are queued at once to a dedicated thread; both the handling order and each answer
// must match the order of sending.
TEST(MethodChannel, CallsAreHandledOneAfterAnotherInArrivalOrder) {
    Engine engine;
    auto *registrar = engine.registry()->registrarForPlugin("input", ThreadPolicy::dedicatedThread);
    MethodChannel plugin(registrar->messenger(), channelName);
    QList<int> handled;  // touched only on the handler thread until every call is answered
    plugin.setMethodCallHandler([&](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        handled.append(call.arguments.toInt());
        // The short sleep lets later calls pile up behind the running one, so handling them out of
        // order or in parallel would show in the list.
        QThread::msleep(1);
        result->success(call.arguments);
    });
    MethodChannel app(engine.messenger(), channelName);
    constexpr int count = 50;
    std::vector<std::shared_ptr<std::optional<Outcome>>> outcomes;
    for (int i = 0; i < count; ++i) {
        outcomes.push_back(std::make_shared<std::optional<Outcome>>());
        // Every call is started before any waiting, so they all arrive while earlier ones are
        // still being handled.
        engine::testing::storeResult(call(&app, "step", i), outcomes.back());
    }
    ASSERT_TRUE(waitUntil([&] { return std::ranges::all_of(outcomes, [](auto &o) { return o->has_value(); }); }));
    QList<int> expected;
    for (int i = 0; i < count; ++i) {
        expected.append(i);
        EXPECT_EQ((*outcomes[i])->response, MethodResponse::success(i));
    }
    EXPECT_EQ(handled, expected);
}

// Shutting the registry down lets the running call finish with its own answer, answers the queued
// calls notImplemented, and refuses new registrars; destroying the engine still answers calls in
// flight.
TEST(MethodChannel, ShutdownFinishesTheRunningCallAndAnswersTheQueuedOnes) {
    // Held by unique_ptr so the engine can be destroyed partway through the test with reset.
    auto engine = std::make_unique<Engine>();
    auto *registrar = engine->registry()->registrarForPlugin("input", ThreadPolicy::dedicatedThread);
    MethodChannel plugin(registrar->messenger(), channelName);
    std::atomic_bool started{false};
    plugin.setMethodCallHandler([&](const MethodCall &call, std::unique_ptr<MethodResult> result) {
        started = true;
        // The long sleep keeps call0 running while shutdown happens, and calls 1 to 3 stay queued
        // behind it.
        QThread::msleep(200);
        result->success(call.method);
    });
    MethodChannel app(engine->messenger(), channelName);
    std::vector<std::shared_ptr<std::optional<Outcome>>> outcomes;
    for (int i = 0; i < 4; ++i) {
        outcomes.push_back(std::make_shared<std::optional<Outcome>>());
        engine::testing::storeResult(call(&app, QStringLiteral("call%1").arg(i)), outcomes.back());
    }
    // Waiting for the handler to start ensures call0 is running rather than queued when shutdown
    // begins.
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    engine->registry()->shutdown();

    ASSERT_TRUE(waitUntil([&] { return std::ranges::all_of(outcomes, [](auto &o) { return o->has_value(); }); }));
    EXPECT_EQ((*outcomes[0])->response, MethodResponse::success(QStringLiteral("call0")));
    for (int i = 1; i < 4; ++i) EXPECT_EQ((*outcomes[i])->response, MethodResponse::notImplemented()) << i;
    // After shutdown, a new call to the plugin channel also answers notImplemented.
    EXPECT_EQ(invoke(app, "late"), MethodResponse::notImplemented());
    // The shut-down registry returns nullptr for a new plugin, whatever its thread policy.
    EXPECT_EQ(engine->registry()->registrarForPlugin("late", ThreadPolicy::guiThread), nullptr);

    // A call still in flight when the whole engine goes away is answered too.
    MethodChannel host(engine->messenger(), "test.host");
    host.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> result) { result->success(); });
    auto pending = std::make_shared<std::optional<Outcome>>();
    engine::testing::storeResult(call(&app, "inFlight"), pending);
    MethodChannel hostCall(engine->messenger(), "test.host");
    auto hostPending = std::make_shared<std::optional<Outcome>>();
    engine::testing::storeResult(call(&hostCall, "inFlight"), hostPending);
    // Destroying the engine while both calls are pending; the waits below require each to be
    // answered, although only the host call's response is checked.
    engine.reset();
    ASSERT_TRUE(waitUntil([&] { return pending->has_value() && hostPending->has_value(); }));
    // Expected to be notImplemented even though the host had set a handler.
    EXPECT_EQ((*hostPending)->response, MethodResponse::notImplemented());
}

// A handler set on the engine's messenger runs on the calling thread and is reached from both the
// engine's messenger and a plugin's messenger.
TEST(MethodChannel, EveryMessengerReachesTheSameChannels) {
    Engine engine;
    // The host serves a channel of its own on the engine's messenger, which the application also calls on.
    MethodChannel host(engine.messenger(), "test.permissions");
    std::atomic<QThread *> hostThread{nullptr};
    host.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> r) {
        hostThread = QThread::currentThread();
        r->success("first");
    });
    MethodChannel app(engine.messenger(), "test.permissions");
    EXPECT_EQ(invoke(app, "checkMicrophone"), MethodResponse::success(QStringLiteral("first")));
    // The host handler ran on the test's own thread, the one that called it.
    EXPECT_EQ(hostThread.load(), QThread::currentThread());

    // A plug-in's messenger reaches it too; a later handler replaces the earlier one.
    auto *registrar = engine.registry()->registrarForPlugin("plugin", ThreadPolicy::dedicatedThread);
    MethodChannel fromPlugin(registrar->messenger(), "test.permissions");
    // Setting a new handler on the same channel replaces the earlier one, so the plugin-side call
    // below gets "second".
    host.setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> r) { r->success("second"); });
    EXPECT_EQ(invoke(fromPlugin, "checkMicrophone"), MethodResponse::success(QStringLiteral("second")));
}

// Asking again for a plugin's registrar returns the existing one and keeps its first policy and
// thread name; serialWorker plugins share one thread, and guiThread uses the calling thread.
TEST(PluginRegistry, RegistrarsAndTheirThreads) {
    Engine engine;
    PluginRegistry *registry = engine.registry();
    auto *input = registry->registrarForPlugin("input", ThreadPolicy::dedicatedThread, "platform");
    EXPECT_EQ(registry->registrarForPlugin("input", ThreadPolicy::dedicatedThread), input);
    EXPECT_EQ(registry->registrarForPlugin("input", ThreadPolicy::guiThread), input);  // first policy kept
    EXPECT_EQ(input->thread()->objectName(), "platform");
    EXPECT_TRUE(input->thread()->isRunning());

    auto *keychain = registry->registrarForPlugin("keychain", ThreadPolicy::serialWorker);
    auto *other = registry->registrarForPlugin("other", ThreadPolicy::serialWorker);
    // Both serialWorker plugins share a single worker thread, which is separate from the dedicated
    // thread.
    EXPECT_EQ(keychain->thread(), other->thread());
    EXPECT_NE(keychain->thread(), input->thread());

    auto *gui = registry->registrarForPlugin("permissions", ThreadPolicy::guiThread);
    EXPECT_EQ(gui->thread(), QThread::currentThread());
    EXPECT_EQ(gui->messenger()->handlerThread(), QThread::currentThread());
    EXPECT_TRUE(registry->hasPlugin("permissions"));
}

// capture wraps a callback in a MethodResult; the callback receives whatever answer the result
// gets, or noReply if it is destroyed unanswered.
TEST(MethodResult, CaptureDecodesWhatTheHandlerAnswered) {
    std::optional<MethodResponse> seen;
    {
        auto result = MethodResult::capture([&](const MethodResponse &r) { seen = r; });
        // The answer is delivered when error is called; the enclosing block then ends and destroys
        // the result, which does not overwrite it.
        result->error("E", "m");
    }
    EXPECT_EQ(seen, MethodResponse::error("E", "m"));
    {
        // Destroyed at the end of its block without any answer, so the callback receives the
        // noReply error.
        auto dropped = MethodResult::capture([&](const MethodResponse &r) { seen = r; });
    }
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->errorCode, errors::noReply);
}

}  // namespace
