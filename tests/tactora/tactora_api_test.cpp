// The application's API over the plug-in's channels: what each operation sends and
// how it reads the answers.
#include <gtest/gtest.h>

#include <QTest>

#include "engine/debug_print.h"
#include "engine/host_messenger.h"
#include "event_loop.h"
#include "fake_plugin.h"
#include "tactora.h"

namespace {

class TactoraApi : public ::testing::Test {
protected:
    void SetUp() override {
        DebugPrint::setSink([this](const QString &line) { printed.append(line); });
    }
    void TearDown() override { DebugPrint::setSink({}); }

    template <typename T>
    T await(QCoro::Task<T> task) {
        return testing_support::await(std::move(task));
    }

    engine::Engine engine;
    FakePlugin plugin{engine};
    Tactora tactora{engine.messenger()};
    QStringList printed;
};

TEST_F(TactoraApi, GesturesSendTheirArgumentMaps) {
    await(tactora.tap(1.5, 2));
    await(tactora.doubleTap(3, 4));
    await(tactora.longPress(5, 6, 800));
    await(tactora.rightClick(7, 8));
    await(tactora.middleClick(9, 10));
    await(tactora.swipe(1, 2, 3, 4, 300));
    await(tactora.pinch(100, 200, 200.0));
    await(tactora.mouseWheel(1, 2, -3.5, 4, 1, 5'000'000'000, "pixel"));
    await(tactora.pressKey("Enter", {"Shift", "cmd"}, 2));
    await(tactora.pressVolumeDown());
    ASSERT_EQ(plugin.calls.size(), 10);
    EXPECT_EQ(plugin.calls[0].map(), (QVariantMap{{"x", 1.5}, {"y", 2.0}, {"duration", 100}}));
    EXPECT_EQ(plugin.calls[1].map(), (QVariantMap{{"x", 3.0}, {"y", 4.0}, {"delay", 100}}));
    EXPECT_EQ(plugin.calls[2].map(), (QVariantMap{{"x", 5.0}, {"y", 6.0}, {"duration", 800}}));
    EXPECT_EQ(plugin.calls[3].method, "rightClick");
    EXPECT_EQ(plugin.calls[3].map().value("duration"), QVariant(50));
    EXPECT_EQ(plugin.calls[4].map().value("duration"), QVariant(50));
    EXPECT_EQ(plugin.calls[5].map(),
              (QVariantMap{{"startX", 1.0}, {"startY", 2.0}, {"endX", 3.0}, {"endY", 4.0}, {"duration", 300}}));
    EXPECT_EQ(plugin.calls[6].map(),
              (QVariantMap{{"centerX", 100.0}, {"centerY", 200.0}, {"distance", 200.0}, {"duration", 500}}));
    const QVariantMap wheel = plugin.calls[7].map();
    EXPECT_EQ(wheel.value("deltaX"), QVariant(-3.5));
    EXPECT_EQ(wheel.value("ticksX").typeId(), QMetaType::Int);
    EXPECT_EQ(wheel.value("ticksY"), QVariant(qlonglong(5'000'000'000)));  // too big for 32 bits
    EXPECT_EQ(wheel.value("unit"), QVariant("pixel"));
    EXPECT_EQ(plugin.calls[8].map(),
              (QVariantMap{{"key", "Enter"}, {"modifiers", QVariantList{"Shift", "cmd"}}, {"repeat", 2}}));
    EXPECT_EQ(plugin.calls[9].method, "pressVolumeDown");
    EXPECT_FALSE(plugin.calls[9].arguments.isValid());
}

TEST_F(TactoraApi, AnyAnswerIsSuccessAndErrorsMapToResults) {
    plugin.responder = [](const FakePlugin::Call &call, engine::MethodResult &result) {
        if (call.method == "pinch") {
            result.success(false);
        } else {
            result.error(call.arguments.toMap().value("text").toString(), "it went wrong");
        }
    };
    EXPECT_EQ(await(tactora.pinch(0, 0, 1)), GestureResult::success);
    const std::pair<const char *, GestureResult> codes[] = {
        {"SERVICE_NOT_RUNNING", GestureResult::serviceNotRunning},
        {"GESTURE_CANCELLED", GestureResult::cancelled},
        {"PERMISSION_DENIED", GestureResult::permissionNotGranted},
        {"UNSUPPORTED", GestureResult::platformNotSupported},
        {"UNSUPPORTED_ACTION", GestureResult::platformNotSupported},
        {"NOT_SUPPORTED", GestureResult::platformNotSupported},
        {"UNAVAILABLE", GestureResult::platformNotSupported},
        {"ACTION_FAILED", GestureResult::unknownError},
        {"INVALID_ARGUMENT", GestureResult::unknownError},
    };
    for (const auto &[code, expected] : codes) {
        // The fake answers with the code it is sent as the text.
        EXPECT_EQ(await(tactora.inputText(code)), expected) << code;
    }
    EXPECT_EQ(printed.first(), "Tactora error: SERVICE_NOT_RUNNING - it went wrong");
    EXPECT_EQ(printed.size(), 9);
    EXPECT_EQ(toString(GestureResult::platformNotSupported), "GestureResult.platformNotSupported");
}

TEST_F(TactoraApi, ARefusedKeyIsLoggedWithoutTheKeyTheAgentSent) {
    plugin.responder = [](const FakePlugin::Call &call, engine::MethodResult &result) {
        result.error("UNSUPPORTED", "Unsupported key: " + call.map().value("key").toString());
    };
    EXPECT_EQ(await(tactora.pressKey("hunter2-secret", {}, 1)), GestureResult::platformNotSupported);
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed.first().startsWith("Tactora error: UNSUPPORTED")) << printed.first().toStdString();
    EXPECT_FALSE(printed.first().contains("hunter2")) << printed.first().toStdString();
}

TEST_F(TactoraApi, AMissingPluginIsAFailureNotAResult) {
    engine::Engine empty;  // no plug-in registered
    Tactora nowhere{empty.messenger()};
    EXPECT_THROW(await(nowhere.tap(0, 0)), TactoraUnavailableError);
    EXPECT_THROW(await(nowhere.isPermissionGranted()), TactoraUnavailableError);
    Tactora unset{nullptr};
    engine::setHostMessenger(nullptr);
    EXPECT_THROW(await(unset.pressEnter()), TactoraUnavailableError);
}

TEST_F(TactoraApi, PermissionQueries) {
    QVariant granted = true;
    plugin.responder = [&](const FakePlugin::Call &call, engine::MethodResult &result) {
        result.success(call.method == "isPermissionGranted" ? granted : QVariant(true));
    };
    EXPECT_TRUE(await(tactora.requestPermission()));
    EXPECT_EQ(plugin.methods(), QStringList{"isPermissionGranted"});

    plugin.calls.clear();
    granted = QVariant();  // null reads as false
    EXPECT_FALSE(await(tactora.isPermissionGranted()));
    EXPECT_TRUE(await(tactora.requestPermission()));
    EXPECT_EQ(plugin.methods(),
              (QStringList{"isPermissionGranted", "isPermissionGranted", "openAccessibilitySettings"}));

    plugin.responder = [](const FakePlugin::Call &, engine::MethodResult &result) { result.error("X", "denied"); };
    EXPECT_FALSE(await(tactora.isPermissionGranted()));
    EXPECT_FALSE(await(tactora.openAccessibilitySettings()));
    EXPECT_EQ(printed, (QStringList{"Tactora.isPermissionGranted error: denied",
                                    "Tactora.openAccessibilitySettings error: denied"}));
}

TEST_F(TactoraApi, ScreenSize) {
    EXPECT_EQ(await(tactora.getScreenSize()), (ScreenInfo{1920, 1080, 1.0}));
    plugin.screen = QVariantMap{{"width", 800}, {"height", 600}};
    const auto partial = await(tactora.getScreenSize());
    ASSERT_TRUE(partial);
    EXPECT_EQ(partial->density, 1.0);
    EXPECT_EQ(partial->toString(), "ScreenInfo(width: 800, height: 600, density: 1.0)");
    EXPECT_EQ((ScreenInfo{1, 2, 2.5}).toString(), "ScreenInfo(width: 1, height: 2, density: 2.5)");
    plugin.screen = QVariant();
    EXPECT_EQ(await(tactora.getScreenSize()), std::nullopt);
    plugin.screen = QVariantMap{{"width", 800.5}, {"height", 600}};
    EXPECT_THROW(await(tactora.getScreenSize()), TactoraFormatError);
    plugin.screen = QVariantMap{{"width", 800}, {"height", 600}, {"densityDpi", 1.5}};
    EXPECT_THROW(await(tactora.getScreenSize()), TactoraFormatError);
    plugin.responder = [](const FakePlugin::Call &, engine::MethodResult &result) { result.error("E", "no screen"); };
    EXPECT_EQ(await(tactora.getScreenSize()), std::nullopt);
    EXPECT_EQ(printed.last(), "Tactora.getScreenSize error: no screen");
}

TEST_F(TactoraApi, ConnectionStreamTurnsEventsIntoBooleans) {
    engine::EventChannel events(engine.messenger(), Tactora::kEventChannel);
    int listens = 0;
    events.setStreamHandler(
        {[&](const QVariant &, std::shared_ptr<engine::EventSink> sink) -> std::optional<engine::MethodResponse> {
             ++listens;
             sink->success(QVariantMap{{"event", "onServiceConnected"}});
             sink->success(QVariantMap{{"event", "somethingElse"}});
             sink->success(QStringLiteral("onServiceConnected"));
             return std::nullopt;
         },
         [](const QVariant &) -> std::optional<engine::MethodResponse> { return std::nullopt; }});
    QList<bool> seen;
    std::unique_ptr<TactoraConnectionStream> stream(tactora.connectionStream());
    QObject::connect(stream.get(), &TactoraConnectionStream::connection, [&](bool c) { seen.append(c); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 3; }, 10'000));
    EXPECT_EQ(seen, (QList<bool>{true, false, false}));
    EXPECT_EQ(listens, 1);
}

}  // namespace
