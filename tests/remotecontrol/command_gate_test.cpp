// The TextRoom dispatcher in front of the handler, over the real API with a fake plug-in:
// which messages run, where their positions land, what is refused, and what is logged.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTest>

#include "engine/debug_print.h"
#include "event_loop.h"
#include "fake_plugin.h"
#include "remote_control/remote_control_gate.h"
#include "remote_control/remote_control_handler.h"
#include "remote_control/shared_area.h"
#include "remote_control/text_room/text_room_dispatcher.h"
#include "tactora.h"

namespace {

using namespace std::chrono_literals;

// The fixture's call id, the dispatcher's own username and a remote sender; a message from kOwn
// counts as an echo of our own send and never runs.
const QString kCall = QStringLiteral("call-1");
const QString kOwn = QStringLiteral("app_1a2b3c4d");
const QString kAgent = QStringLiteral("agent-7");

// Wraps a body in the TextRoom message envelope, always addressed to room kCall, as compact JSON.
QString textRoomMessage(const QString &from, const QJsonValue &text) {
    const QJsonObject message{{"textroom", "message"}, {"room", kCall}, {"from", from}, {"text", text}};
    return QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

// Builds a command envelope like the agent's, with a fixed id and timestamp, so only action and
// params vary between tests.
QString command(const QString &action, const QVariantMap &params = {}) {
    const QJsonObject event{{"type", "tactora"}, {"version", 1},     {"id", "c1"},
                            {"timestamp", 1},    {"action", action}, {"params", QJsonObject::fromVariantMap(params)}};
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

// A text data-channel message, not a binary one; the binary case is built directly in the
// malformed-message test.
relvane::DataChannelMessage text(const QString &body) {
    return relvane::DataChannelMessage{false, body, {}};
}

class CommandGate : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine's debug sink and the dispatcher's logger both feed logged, so log assertions
        // see lines from either.
        DebugPrint::setSink([this](const QString &line) { logged.append(line); });
        // The handler reads the shared rectangle through this source, so a test can reset area
        // before delivering to model nothing shared.
        handler.setAreaSource([this] { return area; });
    }
    void TearDown() override { DebugPrint::setSink({}); }

    // The gesture and key calls the plug-in got (screen queries left out).
    QList<FakePlugin::Call> inputCalls() const {
        QList<FakePlugin::Call> calls;
        for (const auto &call : plugin.calls) {
            if (call.method != "getScreenSize")
                calls.append(call);
        }
        return calls;
    }
    void deliver(const QString &body) { dispatcher.receive(text(body)); }
    // Gives queued commands 50 ms of event-loop time; negative tests use it because there is no
    // call to wait for.
    void settle() { testing_support::spin(50ms); }

    engine::Engine engine;
    FakePlugin plugin{engine};
    Tactora tactora{engine.messenger()};
    RemoteControlHandler handler{tactora};
    RemoteControlGate gate{handler};
    QStringList logged;
    TextRoomDispatcher dispatcher{handler, gate, kCall, kOwn, [this](const QString &line) { logged.append(line); }};
    // Shared area of 800x600 at (100, 50): a normalised x maps to 100 + x*800 and y to 50 + y*600.
    std::optional<QRectF> area = QRectF(100, 50, 800, 600);
};

struct RefusalCase {
    const char *name;
    const char *action;
    QVariantMap params;
};

class RefusedCommands : public CommandGate, public ::testing::WithParamInterface<RefusalCase> {};

// Opens the gate first, so a refusal can only come from the parameter checks and never from the
// gate.
TEST_P(RefusedCommands, RunNothingEvenWithTheGateOpen) {
    gate.open(kCall);
    deliver(textRoomMessage(kAgent, command(GetParam().action, GetParam().params)));
    settle();
    EXPECT_TRUE(inputCalls().isEmpty()) << inputCalls().value(0).method.toStdString();
}

// Each row breaks one range: a position just outside 0..1, a negative or huge duration, repeat
// count, text length, wheel, pinch or scroll amount, and a scroll delta of more than a whole
// screen.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, RefusedCommands,
    ::testing::Values(
        RefusalCase{"TapRightOfTheSharedScreen", "tap", {{"x", 1.01}, {"y", 0.5}}},
        RefusalCase{"TapAboveTheSharedScreen", "tap", {{"x", 0.5}, {"y", -0.2}}},
        RefusalCase{"SwipeEndingOutside", "swipe", {{"startX", 0.1}, {"startY", 0.1}, {"endX", 3.0}, {"endY", 0.5}}},
        RefusalCase{"NegativeDuration", "longPress", {{"x", 0.5}, {"y", 0.5}, {"duration", -5}}},
        RefusalCase{"HugeDuration",
                    "drag",
                    {{"startX", 0.1}, {"startY", 0.1}, {"endX", 0.2}, {"endY", 0.2}, {"duration", 1e12}}},
        RefusalCase{"HugeRepeat", "pressKey", {{"key", "a"}, {"repeat", 100000}}},
        RefusalCase{"OverLongText", "inputText", {{"text", QString(5000, QLatin1Char('x'))}}},
        RefusalCase{"HugeWheelDelta", "mouseWheel", {{"x", 0.5}, {"y", 0.5}, {"deltaY", 1e9}}},
        RefusalCase{"HugeWheelTicks", "mouseWheel", {{"x", 0.5}, {"y", 0.5}, {"ticksY", 1e7}}},
        RefusalCase{"HugePinch", "pinch", {{"x", 0.5}, {"y", 0.5}, {"distance", 1e9}}},
        RefusalCase{"HugeScrollDelta", "scroll", {{"x", 0.5}, {"y", 0.5}, {"deltaY", 1e9}}},
        RefusalCase{"ScrollDeltaBeyondAWholeScreen", "scroll", {{"x", 0.5}, {"y", 0.5}, {"deltaX", -1.5}}}),
    [](const auto &row) { return std::string(row.param.name); });

// runs says whether the tap must reach the plug-in; only a gate open for this very call and a
// sender other than kOwn let it through.
struct GateCase {
    const char *name;
    std::optional<QString> openFor;  // the call the gate is open for, if any
    QString from;
    bool runs;
};

class GateStates : public CommandGate, public ::testing::WithParamInterface<GateCase> {};

TEST_P(GateStates, DecideWhetherATapRuns) {
    if (GetParam().openFor) {
        gate.open(*GetParam().openFor);
    }
    deliver(textRoomMessage(GetParam().from, command("tap", {{"x", 0.5}, {"y", 0.5}})));
    settle();
    EXPECT_EQ(inputCalls().size(), GetParam().runs ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Gate, GateStates,
                         ::testing::Values(GateCase{"NotGranted", std::nullopt, kAgent, false},
                                           GateCase{"GrantedForAnotherCall", QString("call-2"), kAgent, false},
                                           GateCase{"EchoOfOurOwnMessage", kCall, kOwn, false},
                                           GateCase{"GrantedForThisCall", kCall, kAgent, true}),
                         [](const auto &row) { return std::string(row.param.name); });

// Worked: the tap (0.25, 0.5) lands at (300, 350). The scroll starts at y 590, and 0.9 + 0.5 would
// put its end at 890, past the area's bottom edge at 650, so the end is kept at 650 while x stays
// 500.
TEST_F(CommandGate, PositionsLandOnTheSharedAreaAndTheScrollEndIsKeptOnIt) {
    gate.open(kCall);
    deliver(textRoomMessage(kAgent, command("tap", {{"x", 0.25}, {"y", 0.5}})));
    deliver(textRoomMessage(kAgent, command("scroll", {{"x", 0.5}, {"y", 0.9}, {"deltaY", 0.5}})));
    ASSERT_TRUE(testing_support::waitUntil([&] { return inputCalls().size() == 2; }, 5s));
    const QVariantMap tap = inputCalls().at(0).map();
    EXPECT_DOUBLE_EQ(tap.value("x").toDouble(), 100 + 0.25 * 800);
    EXPECT_DOUBLE_EQ(tap.value("y").toDouble(), 50 + 0.5 * 600);
    const QVariantMap scroll = inputCalls().at(1).map();
    EXPECT_DOUBLE_EQ(scroll.value("startY").toDouble(), 50 + 0.9 * 600);
    EXPECT_DOUBLE_EQ(scroll.value("endY").toDouble(), 50 + 600);
    EXPECT_DOUBLE_EQ(scroll.value("endX").toDouble(), 100 + 0.5 * 800);
}

// With area reset the tap has nowhere to land and is refused, while pressEnter carries no
// position; the extra settle makes sure no late tap arrives.
TEST_F(CommandGate, WithNothingSharedPositionsAreRefusedButKeysStillRun) {
    area.reset();
    gate.open(kCall);
    deliver(textRoomMessage(kAgent, command("tap", {{"x", 0.5}, {"y", 0.5}})));
    deliver(textRoomMessage(kAgent, command("pressEnter")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return !inputCalls().isEmpty(); }, 5s));
    settle();
    ASSERT_EQ(inputCalls().size(), 1);
    EXPECT_EQ(inputCalls().at(0).method, "pressEnter");
}

// Commands run one at a time in arrival order, so holding the plug-in's answers keeps all but the
// first waiting.
TEST_F(CommandGate, CommandsRunInArrivalOrderAndClosingDropsTheWaitingOnes) {
    gate.open(kCall);
    // Lets the handler's screen query finish first, so holdAnswers below stalls only the taps.
    testing_support::await(handler.initialize());  // the screen query is not held below
    plugin.holdAnswers = true;
    for (double x : {0.1, 0.2, 0.3}) {
        deliver(textRoomMessage(kAgent, command("tap", {{"x", x}, {"y", 0.5}})));
    }
    // The first tap is in flight with its answer held; the other two wait behind it in arrival
    // order.
    ASSERT_TRUE(testing_support::waitUntil([&] { return inputCalls().size() == 1; }, 5s));
    gate.close("test");
    plugin.holdAnswers = false;
    plugin.release();
    settle();
    ASSERT_EQ(inputCalls().size(), 1);  // the running one finished; the two waiting ones never ran
    EXPECT_DOUBLE_EQ(inputCalls().at(0).map().value("x").toDouble(), 100 + 0.1 * 800);

    // Clears the record so the reopened gate's three taps are counted alone; they must run in
    // order, at x 580, 660 and 740.
    plugin.calls.clear();
    gate.open(kCall);
    for (double x : {0.6, 0.7, 0.8}) {
        deliver(textRoomMessage(kAgent, command("tap", {{"x", x}, {"y", 0.5}})));
    }
    ASSERT_TRUE(testing_support::waitUntil([&] { return inputCalls().size() == 3; }, 5s))
        << plugin.methods().join(' ').toStdString() << "\n"
        << logged.join('\n').toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(inputCalls().at(i).map().value("x").toDouble(), 100 + (0.6 + 0.1 * i) * 800);
    }
}

// Each malformed input must be logged and skipped without stalling the queue, so the pressTab at
// the end still runs.
TEST_F(CommandGate, MalformedMessagesAreLoggedAndLaterCommandsStillRun) {
    gate.open(kCall);
    // A binary message with a payload and no text; it must be ignored, not parsed.
    dispatcher.receive(relvane::DataChannelMessage{true, {}, QByteArray("\x01\x02")});
    deliver(QString());
    deliver(QStringLiteral("not json at all"));
    deliver(QStringLiteral("[1, 2]"));
    deliver(QStringLiteral(R"({"textroom":"message","from":"agent-7","text":42})"));
    deliver(textRoomMessage(kAgent, QStringLiteral("{\"action\":\"tap\"}")));
    deliver(QStringLiteral(R"({"textroom":"error","error":"No such room"})"));
    deliver(textRoomMessage(kAgent, command("pressTab")));
    ASSERT_TRUE(testing_support::waitUntil([&] { return inputCalls().size() == 1; }, 5s));
    EXPECT_EQ(inputCalls().at(0).method, "pressTab");
    const QString log = logged.join('\n');
    EXPECT_TRUE(log.contains("[TextRoom] Ignoring binary message"));
    // The test expects exactly three parse-error lines from the malformed text bodies; the binary
    // message is logged separately.
    EXPECT_EQ(log.count("[TextRoom] JSON parse error"), 3);
    EXPECT_TRUE(log.contains("[TextRoom] Could not parse as remote control event"));
    EXPECT_TRUE(log.contains("[TextRoom] ERROR from server: No such room"));
}

// Uses a marker text that must show up in no log line, whether the command is refused, run, or not
// a command at all.
TEST_F(CommandGate, TheAgentsTextAndKeyNamesNeverReachALog) {
    const QString secret = QStringLiteral("hunter2-secret");
    // Refused before the grant, refused as too long, run, refused for a bad modifier, not a command.
    deliver(textRoomMessage(kAgent, command("inputText", {{"text", secret}})));
    gate.open(kCall);
    deliver(textRoomMessage(kAgent, command("inputText", {{"text", secret.repeated(200)}})));
    deliver(textRoomMessage(kAgent, command("inputText", {{"text", secret}})));
    deliver(textRoomMessage(kAgent, command("pressKey", {{"key", secret}, {"modifiers", QVariantList{1}}})));
    deliver(textRoomMessage(kAgent, secret));
    // From kOwn this is an echo and is dropped; only the third delivery is expected to reach the
    // plug-in.
    deliver(textRoomMessage(kOwn, command("inputText", {{"text", secret}})));
    ASSERT_TRUE(testing_support::waitUntil([&] { return inputCalls().size() == 1; }, 5s));
    settle();
    EXPECT_EQ(inputCalls().at(0).map().value("text").toString(), secret);
    ASSERT_FALSE(logged.isEmpty());
    for (const QString &line : logged) {
        EXPECT_FALSE(line.contains("hunter2")) << line.toStdString();
    }
}

// The agent moves the pointer with a wheel that scrolls nothing: the log calls that a pointer
// move, and a wheel that scrolls a wheel.
TEST_F(CommandGate, APointerMoveIsLoggedAsAPointerMoveAndAScrollAsAWheel) {
    // Counts exact parsed-log lines by event name, so each wheel is counted under the name the
    // dispatcher logged for it.
    const auto parsedLines = [&](const QString &name) {
        return logged.count(QStringLiteral("[TextRoom] Remote control event parsed: ") + name);
    };
    // A zero-delta wheel before the grant is refused and is already logged as a pointer move.
    deliver(textRoomMessage(kAgent, command("mouseWheel", {{"x", 0.4}, {"y", 0.4}, {"deltaX", 0}, {"deltaY", 0}})));
    EXPECT_TRUE(logged.join('\n').contains("Refused pointerMove from agent-7")) << logged.join('\n').toStdString();
    gate.open(kCall);
    deliver(textRoomMessage(kAgent, command("mouseWheel", {{"x", 0.45}, {"y", 0.45}, {"deltaX", 0}, {"deltaY", 0}})));
    deliver(textRoomMessage(kAgent, command("mouseWheel", {{"x", 0.5}, {"y", 0.5}, {"ticksY", 0.4}})));
    deliver(textRoomMessage(kAgent, command("mouseWheel", {{"x", 0.5}, {"y", 0.5}, {"deltaY", 120}})));
    deliver(textRoomMessage(kAgent, command("mouseWheel", {{"x", 0.5}, {"y", 0.5}, {"ticksX", -2}})));
    // Four wheels are sent after the grant and all four must reach the plug-in; the refused one
    // before the grant must not.
    ASSERT_TRUE(testing_support::waitUntil([&] { return inputCalls().size() == 4; }, 5s));
    EXPECT_EQ(parsedLines(QStringLiteral("pointerMove")), 2) << logged.join('\n').toStdString();
    EXPECT_EQ(parsedLines(QStringLiteral("mouseWheel")), 2) << logged.join('\n').toStdString();
    for (const FakePlugin::Call &call : inputCalls()) {
        EXPECT_EQ(call.method, "mouseWheel") << "the plug-in still gets the agent's wheel";
    }
}

// Worked: with the primary monitor's origin at (1920, 0), a screen at (0, 0) maps to (-1920, 0)
// and window 42 at (2000, 100) maps to (80, 100); an unknown window id or a zero-width screen
// yields no area.
TEST(SharedAreaTest, MapsTheSharedScreenOrWindowOntoPrimaryMonitorCoordinates) {
    SharedArea::Probe probe;
    probe.primaryOrigin = [] { return QPoint(1920, 0); };
    probe.windowGeometry = [](quint64 id) -> std::optional<QRect> {
        return id == 42 ? std::optional<QRect>(QRect(2000, 100, 640, 480)) : std::nullopt;
    };
    const SharedArea area(probe);
    EXPECT_EQ(area.of(std::nullopt), std::nullopt);
    EXPECT_EQ(area.of(SharedSource{SharedSource::Kind::Screen, QRect(0, 0, 1920, 1080), 0}),
              QRectF(-1920, 0, 1920, 1080));
    EXPECT_EQ(area.of(SharedSource{SharedSource::Kind::Window, {}, 42}), QRectF(80, 100, 640, 480));
    EXPECT_EQ(area.of(SharedSource{SharedSource::Kind::Window, {}, 7}), std::nullopt);  // closed meanwhile
    EXPECT_EQ(area.of(SharedSource{SharedSource::Kind::Screen, QRect(0, 0, 0, 1080), 0}), std::nullopt);
}

}  // namespace
