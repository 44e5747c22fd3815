// The plug-in's method table, driven through a recording device and a virtual clock:
// answers, error codes and the exact primitive events of every method.
#include <gtest/gtest.h>

#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

#include "method_handler.h"
#include "recording_device.h"

using tactora_native::PluginAnswer;
using tactora_native::TactoraMethodHandler;

namespace {

struct Outcome {
    PluginAnswer answer;
    QStringList events;  // with time stamps
    QStringList plain;   // without
};

Outcome run(const QString &method, const QVariant &args = {}, bool available = true, bool workspaces = true) {
    VirtualClock clock;
    RecordingDevice device(clock);
    device.isAvailable = available;
    device.workspaces = workspaces;
    TactoraMethodHandler handler(&device, clock);
    PluginAnswer answer = handler.handle(method, args);
    return {answer, device.events, device.plain()};
}

const QString kReturn = "0xff0d", kShift = "0xffe1", kControl = "0xffe3", kAlt = "0xffe9";

QStringList press(const QString &keysym, const QStringList &modifiers = {}) {
    QStringList lines;
    for (const QString &m : modifiers) lines << "key+ " + m;
    lines << "key+ " + keysym << "key- " + keysym;
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) lines << "key- " + *it;
    return lines;
}

// Methods whose answer is a fixed value or error and whose events are listed in full.
struct Case {
    const char *method;
    QVariant args;
    PluginAnswer::Kind kind;
    QVariant value;
    QString code;
    QString message;
    QStringList events;  // plain form
};

// Test names and failures show the method, not the row's bytes.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.method;
}

class MethodTable : public ::testing::TestWithParam<Case> {};

TEST_P(MethodTable, AnswersAndEvents) {
    const Case &c = GetParam();
    const Outcome out = run(QString::fromLatin1(c.method), c.args);
    EXPECT_EQ(out.answer.kind, c.kind) << c.method;
    if (c.kind == PluginAnswer::Kind::value) {
        EXPECT_EQ(out.answer.value, c.value) << c.method;
    }
    EXPECT_EQ(out.answer.code, c.code) << c.method;
    EXPECT_EQ(out.answer.message, c.message) << c.method;
    EXPECT_EQ(out.plain, c.events) << c.method << ": " << out.plain.join(" | ").toStdString();
}

using K = PluginAnswer::Kind;
const QVariantMap none;

INSTANTIATE_TEST_SUITE_P(
    Plugin, MethodTable,
    ::testing::Values(
        Case{"isServiceRunning", {}, K::value, true, {}, {}, {}},
        Case{"isPermissionGranted", {}, K::value, true, {}, {}, {}},
        Case{"openAccessibilitySettings", {}, K::value, true, {}, {}, {}},
        Case{"getScreenSize",
             {},
             K::value,
             QVariantMap{
                 {"width", 1920}, {"height", 1080}, {"density", 1.0}, {"scaledDensity", 1.0}, {"densityDpi", 72}},
             {},
             {},
             {}},
        Case{"pinch", QVariantMap{{"centerX", 3}}, K::value, true, {}, {}, {}},
        Case{"zoom", {}, K::value, true, {}, {}, {}}, Case{"twoFingerSwipe", {}, K::value, true, {}, {}, {}},
        Case{"twoFingerTap", {}, K::value, true, {}, {}, {}}, Case{"fourFingerSwipe", {}, K::value, true, {}, {}, {}},
        Case{"getRootInActiveWindow", {}, K::value, QVariant(), {}, {}, {}},
        Case{"clickNodeById", {}, K::value, true, {}, {}, {}}, Case{"clickNodeByText", {}, K::value, true, {}, {}, {}},
        Case{"findNodesByText", {}, K::value, QVariantList(), {}, {}, {}},
        Case{"findNodesById", {}, K::value, QVariantList(), {}, {}, {}},
        Case{"pressHome", {}, K::error, {}, "UNSUPPORTED_ACTION", "pressHome is not supported on macOS.", {}},
        Case{"pressNotifications",
             {},
             K::error,
             {},
             "UNSUPPORTED_ACTION",
             "pressNotifications is not supported on macOS.",
             {}},
        Case{"pressPowerDialog",
             {},
             K::error,
             {},
             "UNSUPPORTED_ACTION",
             "pressPowerDialog is not supported on macOS.",
             {}},
        Case{"showWorkspaces", {}, K::error, {}, "ACTION_FAILED", "Failed to open Mission Control on macOS.", {}},
        Case{"pressQuickSettings", {}, K::error, {}, "ACTION_FAILED", "Failed to open macOS Control Center.", {}},
        Case{"switchWorkspaceLeft", {}, K::value, true, {}, {}, {"workspace -1"}},
        Case{"switchWorkspaceRight", {}, K::value, true, {}, {}, {"workspace 1"}},
        Case{"threeFingerSwipe", QVariantMap{{"direction", "LEFT"}}, K::value, true, {}, {}, {"workspace -1"}},
        Case{"threeFingerSwipe", QVariantMap{{"direction", "right"}}, K::value, true, {}, {}, {"workspace 1"}},
        Case{"threeFingerSwipe",
             QVariantMap{{"direction", "UP"}},
             K::error,
             {},
             "ACTION_FAILED",
             "Failed to perform macOS three-finger workspace shortcut.",
             {}},
        Case{"threeFingerSwipe",
             QVariantMap{{"direction", "diagonal"}},
             K::error,
             {},
             "ACTION_FAILED",
             "Failed to perform macOS three-finger workspace shortcut.",
             {}},
        Case{"pressEnter", {}, K::value, true, {}, {}, press(kReturn)},
        Case{"pressTab", {}, K::value, true, {}, {}, press("0xff09")},
        Case{"pressEscape", {}, K::value, true, {}, {}, press("0xff1b")},
        Case{"pressDelete", {}, K::value, true, {}, {}, press("0xff08")},
        Case{"pressBackspace", {}, K::value, true, {}, {}, press("0xff08")},
        Case{"pressForwardDelete", {}, K::value, true, {}, {}, press("0xffff")},
        Case{"pressArrowUp", {}, K::value, true, {}, {}, press("0xff52")},
        Case{"pressArrowDown", {}, K::value, true, {}, {}, press("0xff54")},
        Case{"pressArrowLeft", {}, K::value, true, {}, {}, press("0xff51")},
        Case{"pressArrowRight", {}, K::value, true, {}, {}, press("0xff53")},
        Case{"pressSpace", {}, K::value, true, {}, {}, press("0x20")},
        Case{"pressBack", {}, K::value, true, {}, {}, press("0xff51", {kAlt})},
        Case{"pressRecents", {}, K::value, true, {}, {}, press("0xff09", {kAlt})},
        Case{"pasteText", {}, K::value, true, {}, {}, press("0x76", {kControl})},
        Case{"clearText", {}, K::value, true, {}, {}, press("0x61", {kControl}) + press("0xff08")},
        Case{"pressVolumeUp", {}, K::value, true, {}, {}, press("0x1008ff13")},
        Case{"pressVolumeDown", {}, K::value, true, {}, {}, press("0x1008ff11")},
        Case{"pressBrightnessUp", {}, K::value, true, {}, {}, press("0x1008ff02")},
        Case{"pressBrightnessDown", {}, K::value, true, {}, {}, press("0x1008ff03")},
        Case{"pressKey",
             QVariantMap{{"key", "Enter"}, {"modifiers", QVariantList{"Shift", "CMD"}}},
             K::value,
             true,
             {},
             {},
             press(kReturn, {kControl, kShift})},
        // Command and Control are the same key here: held once.
        Case{"pressKey",
             QVariantMap{{"key", "a"}, {"modifiers", QVariantList{"ctrl", "meta", "CTRL", "hyper"}}},
             K::value,
             true,
             {},
             {},
             press("0x61", {kControl})},
        Case{"pressKey", QVariantMap{{"key", "Z"}}, K::value, true, {}, {}, press("0x7a")},
        Case{"pressKey", QVariantMap{{"key", "delete"}}, K::value, true, {}, {}, press("0xffff")},
        Case{"pressKey",
             QVariantMap{{"key", "x"}, {"modifiers", QVariantList{"shift", 3}}},
             K::value,
             true,
             {},
             {},
             press("0x78")},
        Case{"pressKey",
             QVariantMap{{"key", "up"}, {"repeat", 2.9}},
             K::value,
             true,
             {},
             {},
             press("0xff52") + press("0xff52")},
        // A repeat below one presses once.
        Case{"pressKey", QVariantMap{{"key", "up"}, {"repeat", 0}}, K::value, true, {}, {}, press("0xff52")},
        Case{"pressKey", QVariantMap{{"key", "up"}, {"repeat", -3}}, K::value, true, {}, {}, press("0xff52")},
        Case{"pressKey", QVariantMap{{"key", "F13"}}, K::error, {}, "UNSUPPORTED", "Unsupported key: F13", {}},
        Case{"pressKey", {}, K::error, {}, "UNSUPPORTED", "Unsupported key: ", {}},
        Case{"pressKey",
             QVariantMap{{"key", "a"}, {"repeat", 101}},
             K::error,
             {},
             "INVALID_ARGUMENT",
             "Repeat must be at most 100.",
             {}},
        Case{"inputText", QVariantMap{{"text", ""}}, K::value, true, {}, {}, {}},
        Case{"inputText",
             QVariantMap{{"text", "e\u0301A\U0001F600"}},
             K::value,
             true,
             {},
             {},
             {"type 0x65", "type 0x1000301", "type 0x41", "type 0x101f600"}},
        Case{"inputText",
             QVariantMap{{"text", QString(10'001, 'a')}},
             K::error,
             {},
             "INVALID_ARGUMENT",
             "Text must be at most 10000 characters.",
             {}},
        Case{"mouseWheel", QVariantMap{{"ticksY", 2}}, K::value, true, {}, {}, {"move 0,0", "wheel down 2"}},
        // A small delta still scrolls: never dropped.
        Case{"mouseWheel",
             QVariantMap{{"x", 5}, {"y", 6}, {"ticksY", 2}, {"deltaY", 30.0}},
             K::value,
             true,
             {},
             {},
             {"move 5,6", "wheel down 1"}},
        Case{"mouseWheel",
             QVariantMap{{"deltaX", -250.0}, {"deltaY", -100}, {"unit", "line"}},
             K::value,
             true,
             {},
             {},
             {"move 0,0", "wheel up 1", "wheel left 3"}},
        Case{"mouseWheel",
             QVariantMap{{"ticksY", 1'000'001}},
             K::error,
             {},
             "INVALID_ARGUMENT",
             "Scroll amount is too large.",
             {}},
        Case{"tap",
             QVariantMap{{"x", std::nan("")}, {"y", 1}},
             K::error,
             {},
             "INVALID_ARGUMENT",
             "Coordinates must be finite numbers.",
             {}},
        Case{"swipe",
             QVariantMap{{"endX", std::numeric_limits<double>::infinity()}},
             K::error,
             {},
             "INVALID_ARGUMENT",
             "Coordinates must be finite numbers.",
             {}},
        Case{"longPress",
             QVariantMap{{"duration", 10'001}},
             K::error,
             {},
             "INVALID_ARGUMENT",
             "Duration must be at most 10000 ms.",
             {}},
        Case{"drag",
             QVariantMap{{"duration", 1e300}},
             K::error,
             {},
             "INVALID_ARGUMENT",
             "Duration must be at most 10000 ms.",
             {}},
        Case{"scroll", QVariantMap{{"endY", 1e9}}, K::error, {}, "INVALID_ARGUMENT", "Scroll amount is too large.", {}},
        // A negative duration would hold a button for no time at all.
        Case{"longPress",
             QVariantMap{{"duration", -1}},
             K::error,
             {},
             "INVALID_ARGUMENT",
             "Duration must not be negative.",
             {}},
        Case{"scroll",
             QVariantMap{{"endY", 10}, {"duration", -500}},
             K::error,
             {},
             "INVALID_ARGUMENT",
             "Duration must not be negative.",
             {}},
        // 10 ms after each of 1,001 characters: past the bound of one command.
        Case{"inputText",
             QVariantMap{{"text", QString(1'001, 'a')}},
             K::error,
             {},
             "INVALID_ARGUMENT",
             "Typing the text would take more than 10000 ms.",
             {}},
        Case{"noSuchMethod", {}, K::notImplemented, {}, {}, {}, {}},
        Case{"RightClick", {}, K::notImplemented, {}, {}, {}, {}},
        Case{"pressVolumeMute", {}, K::notImplemented, {}, {}, {}, {}}),
    // A method may have several rows: its position keeps the names apart and stable.
    [](const ::testing::TestParamInfo<Case> &row) {
        return std::string(row.param.method) + "_" + std::to_string(row.index);
    });

// Whatever the caller sends, a command out of range answers its error and posts nothing.
struct OutOfRange {
    const char *name;
    const char *method;
    QVariantMap args;
    const char *message;
};

void PrintTo(const OutOfRange &c, std::ostream *os) {
    *os << c.name;
}

class OutOfRangeCommands : public ::testing::TestWithParam<OutOfRange> {};

TEST_P(OutOfRangeCommands, AnswerAnErrorAndPostNoInput) {
    const OutOfRange &c = GetParam();
    const Outcome out = run(QString::fromLatin1(c.method), c.args);
    EXPECT_EQ(out.answer.kind, K::error);
    EXPECT_EQ(out.answer.code, "INVALID_ARGUMENT");
    EXPECT_EQ(out.answer.message, QString::fromLatin1(c.message));
    EXPECT_TRUE(out.events.isEmpty()) << out.plain.join(" | ").toStdString();
}

const char *const kOffScreen = "Position is outside the screen.";

INSTANTIATE_TEST_SUITE_P(
    Plugin, OutOfRangeCommands,
    ::testing::Values(
        OutOfRange{"TapFarOffTheScreen", "tap", {{"x", -500}, {"y", 99999}}, kOffScreen},
        OutOfRange{"TapJustPastTheRightEdge", "tap", {{"x", 1920.5}, {"y", 10}}, kOffScreen},
        OutOfRange{"DoubleTapAboveTheScreen", "doubleTap", {{"x", 10}, {"y", -0.5}}, kOffScreen},
        OutOfRange{"LongPressBelowTheScreen", "longPress", {{"x", 10}, {"y", 1081}}, kOffScreen},
        OutOfRange{"RightClickFarRight", "rightClick", {{"x", 1e6}, {"y", 10}}, kOffScreen},
        OutOfRange{"WheelOffTheScreen", "mouseWheel", {{"x", -1}, {"y", 10}, {"ticksY", 1}}, kOffScreen},
        OutOfRange{
            "SwipeEndingFarAway", "swipe", {{"startX", 10}, {"startY", 10}, {"endX", 1e7}, {"endY", -1e7}}, kOffScreen},
        OutOfRange{"DragStartingOffTheScreen", "drag", {{"startX", -20}, {"endX", 20}}, kOffScreen},
        OutOfRange{"DropBelowTheScreen", "dragAndDrop", {{"endY", 2000}}, kOffScreen},
        OutOfRange{"ScrollStartingOffTheScreen", "scroll", {{"startX", 5000}, {"endX", 5010}}, kOffScreen},
        OutOfRange{"SwipeLeftPastTheEdge", "swipeLeft", {{"startX", 100}, {"distance", 500}}, kOffScreen},
        OutOfRange{"ScrollDownFromBelowTheScreen", "scrollDown", {{"startY", 5000}, {"distance", 10}}, kOffScreen}),
    [](const ::testing::TestParamInfo<OutOfRange> &row) { return std::string(row.param.name); });

TEST(MethodTiming, ClicksHoldTheirButtonsForTheirDurations) {
    EXPECT_EQ(run("tap", QVariantMap{{"x", 10}, {"y", 20.5}}).events,
              (QStringList{"@0 move 10,20.5", "@0 down left", "@100 move 10,20.5", "@100 up left"}));
    EXPECT_EQ(run("longPress", QVariantMap{{"x", 1}, {"y", 2}}).events,
              (QStringList{"@0 move 1,2", "@0 down left", "@800 move 1,2", "@800 up left"}));
    // "delay" is not read: 50 ms clicks, 100 ms apart.
    EXPECT_EQ(run("doubleTap", QVariantMap{{"x", 5}, {"y", 5}, {"delay", 999}}).events,
              (QStringList{"@0 move 5,5", "@0 down left", "@50 move 5,5", "@50 up left", "@150 move 5,5",
                           "@150 down left", "@200 move 5,5", "@200 up left"}));
    // A right click with duration 0 still holds the button 1 ms.
    EXPECT_EQ(run("rightClick", QVariantMap{{"x", 7}, {"y", 8}, {"duration", 0}}).events,
              (QStringList{"@0 move 7,8", "@0 down right", "@1 up right"}));
    EXPECT_EQ(run("middleClick", QVariantMap{{"x", 7}, {"y", 8}}).events,
              (QStringList{"@0 move 7,8", "@0 down middle", "@50 up middle"}));
}

TEST(MethodTiming, KeysAreHeldAndRepeatedWithTheirPauses) {
    const QStringList once = run("pressKey", QVariantMap{{"key", "a"}, {"repeat", 3}}).events;
    EXPECT_EQ(once, (QStringList{"@0 key+ 0x61", "@50 key- 0x61", "@70 key+ 0x61", "@120 key- 0x61", "@140 key+ 0x61",
                                 "@190 key- 0x61"}));
    EXPECT_EQ(run("clearText").events, (QStringList{"@0 key+ 0xffe3", "@0 key+ 0x61", "@50 key- 0x61",
                                                    "@50 key- 0xffe3", "@100 key+ 0xff08", "@150 key- 0xff08"}));
    EXPECT_EQ(run("pressVolumeUp").events, (QStringList{"@0 key+ 0x1008ff13", "@20 key- 0x1008ff13"}));
    // One pause per user-perceived character, not per code point.
    EXPECT_EQ(run("inputText", QVariantMap{{"text", "e\u0301x"}}).events,
              (QStringList{"@0 type 0x65", "@0 type 0x1000301", "@10 type 0x78"}));
    // At the bound: 1,000 characters (2,000 code units) type in 10 s at most.
    QString accented;
    for (int i = 0; i < 1'000; ++i) accented += QStringLiteral("e\u0301");
    const QStringList typed = run("inputText", QVariantMap{{"text", accented}}).events;
    ASSERT_EQ(typed.size(), 2'000);
    EXPECT_EQ(typed.last(), "@9990 type 0x1000301");
}

TEST(MethodTiming, SwipeMovesInTwentyStepsEvenInPlace) {
    const Outcome out = run("swipe", QVariantMap{{"startX", 100}, {"startY", 100}, {"endX", 100}, {"endY", 100}});
    ASSERT_EQ(out.plain.size(), 2 + 20 + 2);
    EXPECT_EQ(out.plain.first(), "move 100,100");
    EXPECT_EQ(out.plain.count("move 100,100"), 22);
    EXPECT_EQ(out.events.last(), "@300 up left");

    const Outcome drag =
        run("drag", QVariantMap{{"startX", 0}, {"startY", 0}, {"endX", 200}, {"endY", 100}, {"duration", 400}});
    EXPECT_EQ(drag.plain.mid(0, 4), (QStringList{"move 0,0", "down left", "move 10,5", "move 20,10"}));
    EXPECT_EQ(drag.events.last(), "@400 up left");
    EXPECT_EQ(run("fling", QVariantMap{{"endX", 20}, {"duration", 5000}}).events.last(), "@100 up left");
    EXPECT_EQ(run("dragAndDrop", QVariantMap{{"endX", 20}, {"dragDuration", 200}}).events.last(), "@200 up left");
}

TEST(MethodTiming, ScrollSpreadsWholeClicksOverItsSteps) {
    // 300 ms: 12 steps 25 ms apart; 500 px is five clicks in all, the first at once.
    const Outcome out =
        run("scroll", QVariantMap{{"startX", 50}, {"startY", 60}, {"endX", 50}, {"endY", 560}, {"duration", 300}});
    EXPECT_EQ(out.plain.first(), "move 50,60");
    int clicks = 0;
    for (const QString &line : out.plain.filter("wheel down")) clicks += line.section(' ', 2).toInt();
    EXPECT_EQ(clicks, 5);
    EXPECT_TRUE(out.events.contains("@0 wheel down 1"));

    VirtualClock clock;
    RecordingDevice device(clock);
    TactoraMethodHandler handler(&device, clock);
    handler.handle("scroll", QVariantMap{{"endY", -10.0}, {"duration", 800}});
    EXPECT_EQ(clock.sleeps, QList<qint64>(20, 40));
    EXPECT_EQ(device.plain(), (QStringList{"move 0,0", "wheel up 1"}));

    clock.sleeps.clear();
    handler.handle("scroll", QVariantMap{{"endX", 10.0}, {"duration", 0}});
    EXPECT_EQ(clock.sleeps, QList<qint64>{1});
    clock.sleeps.clear();
    handler.handle("scroll", QVariantMap{{"endX", 10.0}, {"duration", 10}});
    EXPECT_EQ(clock.sleeps, QList<qint64>{10});
}

TEST(MethodTiming, DirectionalGesturesTakeTheirDefaultsFromThePrimaryScreen) {
    const Outcome up = run("swipeUp");
    EXPECT_EQ(up.plain.first(), "move 960,810");
    EXPECT_EQ(up.events.last(), "@300 up left");
    EXPECT_TRUE(up.plain.contains("move 960,270"));

    const Outcome left = run("swipeLeft", QVariantMap{{"startX", 1000}, {"distance", 100}});
    EXPECT_EQ(left.plain.first(), "move 1000,540");
    EXPECT_TRUE(left.plain.contains("move 900,540"));

    // Scrolling right moves the view right: 960 px is ten clicks over 20 steps.
    const Outcome right = run("scrollRight");
    EXPECT_EQ(right.plain.first(), "move 480,540");
    int clicks = 0;
    for (const QString &line : right.plain.filter("wheel right")) clicks += line.section(' ', 2).toInt();
    EXPECT_EQ(clicks, 10);
    EXPECT_TRUE(right.plain.filter("wheel left").isEmpty());
    EXPECT_EQ(run("scrollDown").plain.filter("wheel down").isEmpty(), false);
    EXPECT_EQ(run("scrollUp").plain.filter("wheel up").isEmpty(), false);
}

TEST(MethodPermission, InputMethodsAreRefusedWithoutXTest) {
    for (const char *method : {"tap", "swipeUp", "pressKey", "inputText", "pressEnter", "threeFingerSwipe",
                               "switchWorkspaceLeft", "pressVolumeUp", "mouseWheel"}) {
        const Outcome out = run(method, QVariantMap{{"key", "a"}, {"text", "x"}}, false);
        EXPECT_EQ(out.answer.kind, K::error) << method;
        EXPECT_EQ(out.answer.code, "PERMISSION_DENIED") << method;
        EXPECT_TRUE(out.events.isEmpty()) << method;
    }
    EXPECT_EQ(run("isPermissionGranted", {}, false).answer.value, QVariant(false));
    EXPECT_EQ(run("pinch", {}, false).answer.value, QVariant(true));
    EXPECT_EQ(run("pressHome", {}, false).answer.code, "UNSUPPORTED_ACTION");
}

TEST(MethodPermission, NoDisplayAtAll) {
    VirtualClock clock;
    TactoraMethodHandler handler(nullptr, clock);
    EXPECT_EQ(handler.handle("isPermissionGranted", {}).value, QVariant(false));
    EXPECT_EQ(handler.handle("getScreenSize", {}).value, QVariant());
    EXPECT_EQ(handler.handle("tap", {}).code, "PERMISSION_DENIED");
    EXPECT_EQ(handler.handle("isServiceRunning", {}).value, QVariant(true));
}

TEST(MethodWorkspaces, WithoutAWindowManagerTheShortcutsFail) {
    EXPECT_EQ(run("switchWorkspaceLeft", {}, true, false).answer.message, "Failed to switch workspace left on macOS.");
    EXPECT_EQ(run("switchWorkspaceRight", {}, true, false).answer.message,
              "Failed to switch workspace right on macOS.");
    EXPECT_EQ(run("threeFingerSwipe", QVariantMap{{"direction", "left"}}, true, false).answer.code, "ACTION_FAILED");
}

TEST(MethodArgumentsTest, NonMapArgumentsReadAsDefaults) {
    EXPECT_EQ(run("tap", QVariantList{1, 2}).plain.first(), "move 0,0");
    // Text where a number belongs reads as the default; an integer reads as a number.
    EXPECT_EQ(run("tap", QVariantMap{{"x", "12"}, {"y", 3}}).plain.first(), "move 0,3");
    EXPECT_EQ(run("inputText", QVariantMap{{"text", 5}}).plain, QStringList());
}

}  // namespace
