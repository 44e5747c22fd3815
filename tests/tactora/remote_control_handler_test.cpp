// The remote-control handler over the real API and channels, with a fake plug-in:
// scaling, per-action defaults, bounds, the gate and the order of commands.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTest>

#include "engine/debug_print.h"
#include "event_loop.h"
#include "fake_plugin.h"
#include "remote_control/remote_control_handler.h"
#include "tactora.h"

namespace {

RemoteControlEvent command(const QString &action, const QVariantMap &params = {}) {
    return RemoteControlEvent{"tactora", 1, "id", 1, action, QJsonObject::fromVariantMap(params)};
}

class Handler : public ::testing::Test {
protected:
    void SetUp() override {
        DebugPrint::setSink([this](const QString &line) { printed.append(line); });
        handler.setEnabled(true);
        printed.clear();
    }
    void TearDown() override { DebugPrint::setSink({}); }

    std::optional<GestureResult> run(const RemoteControlEvent &event) {
        return testing_support::await(handler.handleEvent(event));
    }
    // The one plug-in call a command made, after the screen query.
    FakePlugin::Call only(const RemoteControlEvent &event) {
        plugin.calls.clear();
        run(event);
        QList<FakePlugin::Call> calls;
        for (const auto &call : plugin.calls) {
            if (call.method != "getScreenSize")
                calls.append(call);
        }
        EXPECT_EQ(calls.size(), 1) << event.action.toStdString();
        return calls.value(0);
    }

    engine::Engine engine;
    FakePlugin plugin{engine};
    Tactora tactora{engine.messenger()};
    RemoteControlHandler handler{tactora};
    QStringList printed;
};

struct ActionCase {
    const char *action;
    QVariantMap params;
    const char *method;
    QVariantMap arguments;  // empty: sent without arguments
};

// Test names and failures show the action and the operation, not the row's bytes.
void PrintTo(const ActionCase &c, std::ostream *os) {
    *os << c.action << " -> " << c.method;
}

class HandlerActions : public Handler, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(HandlerActions, CallsTheMatchingOperation) {
    const ActionCase &c = GetParam();
    const FakePlugin::Call call = only(command(c.action, c.params));
    EXPECT_EQ(call.method, c.method) << c.action;
    EXPECT_EQ(call.map(), c.arguments) << c.action;
}

// The screen is 1920 x 1080.
INSTANTIATE_TEST_SUITE_P(
    Table, HandlerActions,
    ::testing::Values(
        ActionCase{"tap", {{"x", 0.5}, {"y", 0.25}}, "tap", {{"x", 960.0}, {"y", 270.0}, {"duration", 100}}},
        ActionCase{"doubleTap", {{"x", 1}, {"y", 1}}, "doubleTap", {{"x", 1920.0}, {"y", 1080.0}, {"delay", 100}}},
        ActionCase{"longPress", {{"x", 0.5}, {"y", 0.5}}, "longPress", {{"x", 960.0}, {"y", 540.0}, {"duration", 800}}},
        ActionCase{"longPress",
                   {{"x", 0.5}, {"y", 0.5}, {"duration", 0}},
                   "rightClick",
                   {{"x", 960.0}, {"y", 540.0}, {"duration", 50}}},
        ActionCase{"longPress", {{"duration", 1500.9}}, "longPress", {{"x", 0.0}, {"y", 0.0}, {"duration", 1500}}},
        ActionCase{
            "middleClick", {{"x", 0.1}, {"y", "0.1"}}, "middleClick", {{"x", 192.0}, {"y", 0.0}, {"duration", 50}}},
        ActionCase{"mouseWheel",
                   {{"x", 0.5}, {"y", 0.5}, {"deltaX", -30}, {"deltaY", 120.5}, {"ticksY", 2.7}},
                   "mouseWheel",
                   {{"x", 960.0},
                    {"y", 540.0},
                    {"deltaX", -30.0},
                    {"deltaY", 120.5},
                    {"ticksX", 0},
                    {"ticksY", 2},
                    {"unit", "pixel"}}},
        ActionCase{"mouseWheel",
                   {{"unit", 3}},
                   "mouseWheel",
                   {{"x", 0.0},
                    {"y", 0.0},
                    {"deltaX", 0.0},
                    {"deltaY", 0.0},
                    {"ticksX", 0},
                    {"ticksY", 0},
                    {"unit", "pixel"}}},
        ActionCase{
            "mouseWheel",
            {{"unit", "line"}},
            "mouseWheel",
            {{"x", 0.0}, {"y", 0.0}, {"deltaX", 0.0}, {"deltaY", 0.0}, {"ticksX", 0}, {"ticksY", 0}, {"unit", "line"}}},
        ActionCase{"swipe",
                   {{"startX", 0.5}, {"startY", 0.75}, {"endX", 0.5}, {"endY", 0.25}},
                   "swipe",
                   {{"startX", 960.0}, {"startY", 810.0}, {"endX", 960.0}, {"endY", 270.0}, {"duration", 300}}},
        ActionCase{"drag",
                   {{"endX", 1}, {"endY", 1}},
                   "drag",
                   {{"startX", 0.0}, {"startY", 0.0}, {"endX", 1920.0}, {"endY", 1080.0}, {"duration", 500}}},
        // The end of a scroll stays on the screen.
        ActionCase{"scroll",
                   {{"x", 0.5}, {"y", 0.9}, {"deltaY", 0.5}},
                   "scroll",
                   {{"startX", 960.0}, {"startY", 972.0}, {"endX", 960.0}, {"endY", 1080.0}, {"duration", 300}}},
        ActionCase{"scroll",
                   {{"x", 0.2}, {"y", 0.2}, {"deltaX", -0.5}},
                   "scroll",
                   {{"startX", 384.0}, {"startY", 216.0}, {"endX", 0.0}, {"endY", 216.0}, {"duration", 300}}},
        // The screen's own edges are on it.
        ActionCase{"tap", {{"x", 1.0}, {"y", 0.0}}, "tap", {{"x", 1920.0}, {"y", 0.0}, {"duration", 100}}},
        ActionCase{"pinch",
                   {{"x", 0.5}, {"y", 0.5}},
                   "pinch",
                   {{"centerX", 960.0}, {"centerY", 540.0}, {"distance", 200.0}, {"duration", 500}}},
        ActionCase{"zoom",
                   {{"distance", 35}},
                   "zoom",
                   {{"centerX", 0.0}, {"centerY", 0.0}, {"distance", 35.0}, {"duration", 500}}},
        ActionCase{"inputText", {{"text", "héllo"}}, "inputText", {{"text", "héllo"}}},
        ActionCase{"pressKey",
                   {{"key", "a"}, {"modifiers", QVariantList{"ctrl"}}, {"repeat", 3}},
                   "pressKey",
                   {{"key", "a"}, {"modifiers", QVariantList{"ctrl"}}, {"repeat", 3}}},
        ActionCase{"pressKey",
                   {{"key", "a"}, {"modifiers", "ctrl"}},
                   "pressKey",
                   {{"key", "a"}, {"modifiers", QVariantList{}}, {"repeat", 1}}},
        // A repeat below one presses once.
        ActionCase{"pressKey",
                   {{"key", "a"}, {"repeat", 0}},
                   "pressKey",
                   {{"key", "a"}, {"modifiers", QVariantList{}}, {"repeat", 1}}},
        ActionCase{"pressKey",
                   {{"key", "a"}, {"repeat", -3}},
                   "pressKey",
                   {{"key", "a"}, {"modifiers", QVariantList{}}, {"repeat", 1}}},
        ActionCase{"pressDelete", {}, "pressBackspace", {}}, ActionCase{"pressBackspace", {}, "pressBackspace", {}},
        ActionCase{"pressForwardDelete", {}, "pressForwardDelete", {}}, ActionCase{"clearText", {}, "clearText", {}},
        ActionCase{"pasteText", {}, "pasteText", {}}, ActionCase{"pressBack", {}, "pressBack", {}},
        ActionCase{"pressHome", {}, "pressHome", {}}, ActionCase{"pressRecents", {}, "pressRecents", {}},
        ActionCase{"pressNotifications", {}, "pressNotifications", {}},
        ActionCase{"pressQuickSettings", {}, "pressQuickSettings", {}},
        ActionCase{"pressPowerDialog", {}, "pressPowerDialog", {}}, ActionCase{"pressEnter", {}, "pressEnter", {}},
        ActionCase{"pressTab", {}, "pressTab", {}}, ActionCase{"pressEscape", {}, "pressEscape", {}},
        ActionCase{"pressSpace", {}, "pressSpace", {}}, ActionCase{"pressArrowUp", {}, "pressArrowUp", {}},
        ActionCase{"pressArrowDown", {}, "pressArrowDown", {}}, ActionCase{"pressArrowLeft", {}, "pressArrowLeft", {}},
        ActionCase{"pressArrowRight", {}, "pressArrowRight", {}}, ActionCase{"pressVolumeUp", {}, "pressVolumeUp", {}},
        ActionCase{"pressVolumeDown", {}, "pressVolumeDown", {}}),
    // An action may have several rows: its position keeps the names apart and stable.
    [](const ::testing::TestParamInfo<ActionCase> &row) {
        return std::string(row.param.action) + "_" + std::to_string(row.index);
    });

TEST_F(Handler, CommandsThatCarryNothingToDoCallNothing) {
    const std::pair<const char *, QVariantMap> idle[] = {
        {"inputText", {}}, {"inputText", {{"text", ""}}}, {"inputText", {{"text", 12}}},
        {"pressKey", {}},  {"pressKey", {{"key", ""}}},
    };
    run(command("pressEnter"));  // the screen is known from here on
    plugin.calls.clear();
    for (const auto &[action, params] : idle) {
        EXPECT_EQ(run(command(action, params)), std::nullopt) << action;
    }
    EXPECT_TRUE(plugin.calls.isEmpty());
}

TEST_F(Handler, CommandsBeyondTheBoundsAreDroppedAndLogged) {
    const std::pair<const char *, QVariantMap> tooMuch[] = {
        {"longPress", {{"duration", 10'001}}},
        {"swipe", {{"duration", 1e12}}},
        {"drag", {{"duration", 60'000}}},
        {"scroll", {{"duration", 10'500}}},
        {"pressKey", {{"key", "a"}, {"repeat", 101}}},
        {"pressKey", {{"key", "a"}, {"modifiers", QVariantList{"ctrl", 1}}}},
        {"inputText", {{"text", QString(10'001, 'x')}}},
        // Typing pauses after every character: 1,001 of them hold input past the bound.
        {"inputText", {{"text", QString(1'001, 'x')}}},
        // Out of range: refused, never pulled to the screen's edge or to a default.
        {"tap", {{"x", 5.0}, {"y", 0.5}}},
        {"doubleTap", {{"x", 0.5}, {"y", -1e300}}},
        {"middleClick", {{"x", 1.0001}}},
        {"swipe", {{"endX", 1.5}}},
        {"drag", {{"startY", -0.01}}},
        {"scroll", {{"y", 1.2}, {"deltaY", -0.5}}},
        {"mouseWheel", {{"x", -1}, {"deltaY", 1}}},
        {"pinch", {{"x", 2}}},
        {"longPress", {{"duration", -1}}},
        {"swipe", {{"duration", -300}}},
    };
    run(command("pressEnter"));
    plugin.calls.clear();
    for (const auto &[action, params] : tooMuch) {
        printed.clear();
        EXPECT_EQ(run(command(action, params)), std::nullopt) << action;
        ASSERT_EQ(printed.size(), 1) << action;
        EXPECT_TRUE(printed[0].startsWith(QStringLiteral("[RemoteControlHandler] dropped %1: ").arg(action)));
    }
    EXPECT_TRUE(plugin.calls.isEmpty());
    // At the bounds themselves the commands run.
    EXPECT_EQ(run(command("longPress", {{"duration", 10'000}})), GestureResult::success);
    EXPECT_EQ(run(command("pressKey", {{"key", "a"}, {"repeat", 100}})), GestureResult::success);
    QString accented;  // 1,000 characters of two code units each
    for (int i = 0; i < 1'000; ++i) accented += QStringLiteral("e\u0301");
    EXPECT_EQ(run(command("inputText", {{"text", accented}})), GestureResult::success);
}

TEST_F(Handler, TheGateIsClosedUntilOpened) {
    RemoteControlHandler closed{tactora};
    EXPECT_FALSE(closed.isEnabled());
    EXPECT_EQ(testing_support::await(closed.handleEvent(command("tap", {{"x", 0.5}, {"y", 0.5}}))), std::nullopt);
    EXPECT_TRUE(plugin.calls.isEmpty());
    EXPECT_EQ(printed, QStringList{"[RemoteControlHandler] dropped tap: remote control is not enabled"});
    closed.setEnabled(true);
    EXPECT_EQ(testing_support::await(closed.handleEvent(command("pressEnter"))), GestureResult::success);
}

TEST_F(Handler, WithoutAScreenSizePositionsAreNeverGuessed) {
    plugin.screen = QVariant();
    EXPECT_EQ(run(command("tap", {{"x", 0.5}, {"y", 0.5}})), std::nullopt);
    EXPECT_EQ(run(command("drag", {{"endX", 1}})), std::nullopt);
    // Every command asks again while no size is known; keys need none.
    EXPECT_EQ(run(command("pressEnter")), GestureResult::success);
    EXPECT_EQ(plugin.methods(), (QStringList{"getScreenSize", "getScreenSize", "getScreenSize", "pressEnter"}));
    EXPECT_TRUE(printed.contains("[RemoteControlHandler] screen: nullxnull"));
    EXPECT_TRUE(printed.contains("[RemoteControlHandler] dropped tap: the screen size is unknown"));

    // A zero-sized screen is no size either.
    plugin.calls.clear();
    plugin.screen = QVariantMap{{"width", 0}, {"height", 1080}};
    EXPECT_EQ(run(command("tap")), std::nullopt);
    EXPECT_EQ(plugin.methods(), QStringList{"getScreenSize"});
}

TEST_F(Handler, InitializeKeepsTheSizeUntilDisposed) {
    testing_support::await(handler.initialize());
    EXPECT_EQ(handler.screen(), (ScreenInfo{1920, 1080, 1.0}));
    EXPECT_EQ(printed, QStringList{"[RemoteControlHandler] screen: 1920x1080"});
    run(command("tap"));
    EXPECT_EQ(plugin.methods(), (QStringList{"getScreenSize", "tap"}));
    handler.dispose();
    EXPECT_EQ(handler.screen(), std::nullopt);
    run(command("tap"));
    EXPECT_EQ(plugin.methods(), (QStringList{"getScreenSize", "tap", "getScreenSize", "tap"}));
}

TEST_F(Handler, CommandsRunOneAfterAnotherInArrivalOrder) {
    testing_support::await(handler.initialize());
    plugin.calls.clear();
    plugin.holdAnswers = true;
    QList<std::optional<GestureResult>> results(3);
    auto start = [&](int i, const RemoteControlEvent &event) {
        [](RemoteControlHandler &h, RemoteControlEvent e, std::optional<GestureResult> &out) -> QCoro::Task<void> {
            out = co_await h.handleEvent(std::move(e));
        }(handler, event, results[i]);
    };
    start(0, command("longPress", {{"duration", 2000}}));
    start(1, command("pressEnter"));
    start(2, command("pressTab"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return plugin.calls.size() == 1; }, 10'000));
    QTest::qWait(50);
    EXPECT_EQ(plugin.methods(), QStringList{"longPress"});  // the next waits for the answer
    plugin.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return plugin.calls.size() == 2; }, 10'000));
    plugin.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return plugin.calls.size() == 3; }, 10'000));
    plugin.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results[2].has_value(); }, 10'000));
    EXPECT_EQ(plugin.methods(), (QStringList{"longPress", "pressEnter", "pressTab"}));
    EXPECT_EQ(results[0], GestureResult::success);
}

TEST_F(Handler, DisposeAndClosingTheGateDropTheWaitingCommands) {
    testing_support::await(handler.initialize());
    for (const bool closeGate : {false, true}) {
        handler.setEnabled(true);
        plugin.calls.clear();
        plugin.holdAnswers = true;
        QList<std::optional<GestureResult>> results(3);
        QList<bool> done(3, false);
        for (int i = 0; i < 3; ++i) {
            [](RemoteControlHandler &h, RemoteControlEvent e, std::optional<GestureResult> &out,
               bool &finished) -> QCoro::Task<void> {
                out = co_await h.handleEvent(std::move(e));
                finished = true;
            }(handler, command(i == 0 ? "pressEnter" : "pressTab"), results[i], done[i]);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return plugin.calls.size() == 1; }, 10'000));
        if (closeGate) {
            handler.setEnabled(false);
        } else {
            handler.dispose();
        }
        EXPECT_TRUE(done[1] && done[2]);
        EXPECT_EQ(results[1], std::nullopt);
        EXPECT_EQ(results[2], std::nullopt);
        plugin.holdAnswers = false;
        plugin.release();  // the running one still completes
        ASSERT_TRUE(QTest::qWaitFor([&] { return done[0]; }, 10'000));
        QTest::qWait(50);
        EXPECT_EQ(plugin.methods(), (QStringList{"pressEnter"})) << "closeGate=" << closeGate;
        testing_support::await(handler.initialize());
    }
}

TEST_F(Handler, TypedTextIsNeverPrinted) {
    const QString secret = QStringLiteral("hunter2-secret");
    plugin.responder = [](const FakePlugin::Call &call, engine::MethodResult &result) {
        if (call.method == "getScreenSize") {
            result.success(QVariantMap{{"width", 10}, {"height", 10}});
        } else {
            result.error("PERMISSION_DENIED", "no input");
        }
    };
    EXPECT_EQ(run(command("inputText", {{"text", secret}})), GestureResult::permissionNotGranted);
    run(command("inputText", {{"text", secret + QString(10'000, 'x')}}));
    handler.setEnabled(false);
    run(command("inputText", {{"text", secret}}));
    EXPECT_FALSE(printed.isEmpty());
    for (const QString &line : printed) {
        EXPECT_FALSE(line.contains(QStringLiteral("hunter2"))) << line.toStdString();
    }
}

TEST_F(Handler, APluginThatIsNotThereLosesTheCommandQuietly) {
    engine::Engine empty;  // no plug-in registered
    Tactora nowhere{empty.messenger()};
    RemoteControlHandler lonely{nowhere};
    lonely.setEnabled(true);
    EXPECT_EQ(testing_support::await(lonely.handleEvent(command("pressEnter"))), std::nullopt);
    EXPECT_TRUE(printed.last().startsWith("[RemoteControlHandler] pressEnter failed: "));
    EXPECT_TRUE(
        printed.contains("[RemoteControlHandler] screen size unavailable: no implementation found for "
                         "getScreenSize on com.tarnwick.tactora"));
}

}  // namespace
