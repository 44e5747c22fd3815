// The input plug-in end to end: calls through the engine's channels, executed on the
// plug-in's own thread with XTEST, received by a recorder window on a private Xvfb.
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "engine/engine.h"
#include "event_loop.h"
#include "method_handler.h"
#include "tactora_plugin.h"
#include "x11_input_device.h"
#include "x11_probe.h"
#include "xvfb_server.h"

namespace {

constexpr int kWaitMs = 15'000;

struct Seen {
    QEvent::Type type;
    QPoint global;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    QPoint angle;
    int key = 0;
    Qt::KeyboardModifiers modifiers;
};

// A full-screen window that writes down the pointer, wheel and key events it gets,
// with a line edit in a corner for typed text.
class Recorder : public QWidget {
public:
    Recorder() {
        edit = new QLineEdit(this);
        edit->setGeometry(10, 10, 400, 30);
        edit->installEventFilter(this);
        setMouseTracking(true);
    }

    QList<Seen> seen;
    QLineEdit *edit;

    QList<Seen> of(QEvent::Type type) const {
        QList<Seen> list;
        for (const Seen &s : seen) {
            if (s.type == type)
                list.append(s);
        }
        return list;
    }

protected:
    void mousePressEvent(QMouseEvent *e) override { record(e); }
    void mouseReleaseEvent(QMouseEvent *e) override { record(e); }
    void mouseMoveEvent(QMouseEvent *e) override { record(e); }
    void wheelEvent(QWheelEvent *e) override {
        seen.append({e->type(), e->globalPosition().toPoint(), Qt::NoButton, e->buttons(), e->angleDelta(), 0, {}});
    }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            seen.append({event->type(), {}, Qt::NoButton, {}, {}, key->key(), key->modifiers()});
        }
        return false;
    }

private:
    void record(QMouseEvent *e) {
        seen.append({e->type(), e->globalPosition().toPoint(), e->button(), e->buttons(), {}, 0, {}});
    }
};

QPoint pointerLocation() {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    xdotool.waitForFinished(kWaitMs);
    QPoint point(-1, -1);
    for (const QByteArray &line : xdotool.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            point.setX(line.mid(2).toInt());
        if (line.startsWith("Y="))
            point.setY(line.mid(2).toInt());
    }
    return point;
}

engine::MethodResponse call(engine::MethodChannel &channel, const QString &method, const QVariantMap &args = {}) {
    return testing_support::await(channel.invokeMethod(method, args));
}

class X11Input : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        engine_ = new engine::Engine;
        registerTactoraPlugin(*engine_->registry());
        channel_ = new engine::MethodChannel(engine_->messenger(), QStringLiteral("com.tarnwick.tactora"));
        recorder_ = new Recorder;
        recorder_->setGeometry(0, 0, 1280, 800);
        recorder_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(recorder_, kWaitMs));
    }
    static void TearDownTestSuite() {
        delete recorder_;
        delete channel_;
        delete engine_;
    }
    void SetUp() override {
        QCoreApplication::processEvents();
        recorder_->seen.clear();
    }
    // Events arrive at the window a little after the plug-in answered.
    static bool waitForSeen(QEvent::Type type, int count) {
        return QTest::qWaitFor([&] { return recorder_->of(type).size() >= count; }, kWaitMs);
    }
    static void focusEdit() {
        recorder_->activateWindow();
        recorder_->edit->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(recorder_, kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([] { return recorder_->edit->hasFocus(); }, kWaitMs));
    }

    static inline engine::Engine *engine_ = nullptr;
    static inline engine::MethodChannel *channel_ = nullptr;
    static inline Recorder *recorder_ = nullptr;
};

TEST_F(X11Input, ReportsThePrimaryScreenAndThePermission) {
    const engine::MethodResponse size = call(*channel_, "getScreenSize");
    ASSERT_TRUE(size.isSuccess());
    const QVariantMap map = size.value.toMap();
    EXPECT_EQ(map.value("width"), QVariant(1280));
    EXPECT_EQ(map.value("height"), QVariant(800));
    EXPECT_EQ(map.value("density"), QVariant(1.0));
    EXPECT_EQ(call(*channel_, "isPermissionGranted").value, QVariant(true));
    EXPECT_EQ(call(*channel_, "isServiceRunning").value, QVariant(true));
}

TEST_F(X11Input, TapAtTheCentreLandsAtThatPixel) {
    ASSERT_TRUE(call(*channel_, "tap", {{"x", 640.0}, {"y", 400.0}}).isSuccess());
    EXPECT_EQ(pointerLocation(), QPoint(640, 400));
    ASSERT_TRUE(waitForSeen(QEvent::MouseButtonRelease, 1));
    const Seen press = recorder_->of(QEvent::MouseButtonPress).value(0);
    EXPECT_EQ(press.button, Qt::LeftButton);
    EXPECT_EQ(press.global, QPoint(640, 400));
    EXPECT_EQ(recorder_->of(QEvent::MouseButtonRelease).value(0).global, QPoint(640, 400));
}

TEST_F(X11Input, DragMovesInItsSteps) {
    ASSERT_TRUE(call(*channel_, "drag",
                     {{"startX", 200.0}, {"startY", 300.0}, {"endX", 600.0}, {"endY", 500.0}, {"duration", 200}})
                    .isSuccess());
    ASSERT_TRUE(waitForSeen(QEvent::MouseButtonRelease, 1));
    EXPECT_EQ(recorder_->of(QEvent::MouseButtonPress).value(0).global, QPoint(200, 300));
    EXPECT_EQ(recorder_->of(QEvent::MouseButtonRelease).value(0).global, QPoint(600, 500));
    QList<QPoint> dragged;
    for (const Seen &move : recorder_->of(QEvent::MouseMove)) {
        if (move.buttons & Qt::LeftButton)
            dragged.append(move.global);
    }
    // Twenty steps of 20 x 10 pixels; the window may merge a few moves, never reorder them.
    EXPECT_GE(dragged.size(), 5);
    for (int i = 1; i < dragged.size(); ++i) {
        EXPECT_GT(dragged[i].x(), dragged[i - 1].x());
    }
    EXPECT_TRUE(dragged.contains(QPoint(220, 310)) || dragged.size() < 20);
    EXPECT_EQ(dragged.last(), QPoint(600, 500));
}

TEST_F(X11Input, RightAndMiddleClicksArriveAsThoseButtons) {
    ASSERT_TRUE(call(*channel_, "rightClick", {{"x", 700.0}, {"y", 600.0}, {"duration", 0}}).isSuccess());
    ASSERT_TRUE(call(*channel_, "middleClick", {{"x", 710.0}, {"y", 610.0}}).isSuccess());
    ASSERT_TRUE(waitForSeen(QEvent::MouseButtonRelease, 2));
    const QList<Seen> presses = recorder_->of(QEvent::MouseButtonPress);
    ASSERT_EQ(presses.size(), 2);
    EXPECT_EQ(presses[0].button, Qt::RightButton);
    EXPECT_EQ(presses[0].global, QPoint(700, 600));
    EXPECT_EQ(presses[1].button, Qt::MiddleButton);
    EXPECT_EQ(presses[1].global, QPoint(710, 610));
}

TEST_F(X11Input, WheelTurnsInWholeNotches) {
    ASSERT_TRUE(call(*channel_, "mouseWheel", {{"x", 640.0}, {"y", 400.0}, {"ticksY", 2}}).isSuccess());
    ASSERT_TRUE(waitForSeen(QEvent::Wheel, 2));
    for (const Seen &wheel : recorder_->of(QEvent::Wheel)) {
        EXPECT_LT(wheel.angle.y(), 0);  // down
        EXPECT_EQ(wheel.global, QPoint(640, 400));
    }
    recorder_->seen.clear();
    // A few pixels to the right still move the view.
    ASSERT_TRUE(call(*channel_, "mouseWheel", {{"x", 640.0}, {"y", 400.0}, {"deltaX", 12.0}}).isSuccess());
    ASSERT_TRUE(waitForSeen(QEvent::Wheel, 1));
    EXPECT_LT(recorder_->of(QEvent::Wheel).value(0).angle.x(), 0);  // right, in Qt's sign
}

TEST_F(X11Input, ShiftEnterArrivesWithTheModifier) {
    focusEdit();
    ASSERT_TRUE(call(*channel_, "pressKey", {{"key", "Enter"}, {"modifiers", QVariantList{"Shift"}}}).isSuccess());
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            for (const Seen &key : recorder_->of(QEvent::KeyPress)) {
                if (key.key == Qt::Key_Return)
                    return true;
            }
            return false;
        },
        kWaitMs));
    for (const Seen &key : recorder_->of(QEvent::KeyPress)) {
        if (key.key == Qt::Key_Return) {
            EXPECT_EQ(key.modifiers, Qt::ShiftModifier);
        }
    }
}

TEST_F(X11Input, AccentedLettersAndEmojiAreTypedIntoALineEdit) {
    focusEdit();
    recorder_->edit->clear();
    const QString text = QStringLiteral("é😀 Aß€e\u0301!");
    ASSERT_TRUE(call(*channel_, "inputText", {{"text", text}}).isSuccess());
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder_->edit->text() == text; }, kWaitMs))
        << recorder_->edit->text().toStdString();
}

TEST_F(X11Input, KeysAndShortcutsReachTheFocusedEdit) {
    focusEdit();
    recorder_->edit->setText(QStringLiteral("abc"));
    ASSERT_TRUE(call(*channel_, "pressBackspace").isSuccess());
    ASSERT_TRUE(QTest::qWaitFor([] { return recorder_->edit->text() == QLatin1String("ab"); }, kWaitMs));
    // Select all (Control+A) and delete.
    ASSERT_TRUE(call(*channel_, "clearText").isSuccess());
    EXPECT_TRUE(QTest::qWaitFor([] { return recorder_->edit->text().isEmpty(); }, kWaitMs));
}

TEST_F(X11Input, UnknownKeyAnswersUnsupported) {
    const engine::MethodResponse answer = call(*channel_, "pressKey", {{"key", "F13"}});
    EXPECT_TRUE(answer.isError());
    EXPECT_EQ(answer.errorCode, "UNSUPPORTED");
    EXPECT_EQ(answer.errorMessage, "Unsupported key: F13");
    EXPECT_TRUE(call(*channel_, "noSuchMethod").isNotImplemented());
}

TEST_F(X11Input, LongPressDoesNotFreezeTheGuiThread) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer elapsed;
    elapsed.start();
    ASSERT_TRUE(call(*channel_, "longPress", {{"x", 640.0}, {"y", 400.0}, {"duration", 2000}}).isSuccess());
    // The answer comes only after the press; meanwhile the GUI thread kept running.
    EXPECT_GE(elapsed.elapsed(), 2000);
    EXPECT_GE(ticks, 10);
    ASSERT_TRUE(waitForSeen(QEvent::MouseButtonRelease, 1));
}

TEST_F(X11Input, EveryListenGetsOneConnectionEvent) {
    engine::EventChannel events(engine_->messenger(), QStringLiteral("com.tarnwick.tactora/events"));
    for (int listen = 0; listen < 2; ++listen) {
        QVariantList received;
        std::unique_ptr<engine::EventStream> stream(events.receiveBroadcastStream());
        QObject::connect(stream.get(), &engine::EventStream::event, [&](const QVariant &e) { received.append(e); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, kWaitMs));
        QTest::qWait(50);
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received[0].toMap(), (QVariantMap{{"event", "onServiceConnected"}}));
    }
}

TEST_F(X11Input, WorkspacesSwitchThroughTheWindowManagerRequest) {
    {
        FakeWindowManager wm;
        wm.publish(4, 2);
        ASSERT_TRUE(call(*channel_, "switchWorkspaceLeft").isSuccess());
        EXPECT_EQ(wm.nextRequest(kWaitMs), 1);
        ASSERT_TRUE(call(*channel_, "threeFingerSwipe", {{"direction", "Right"}}).isSuccess());
        EXPECT_EQ(wm.nextRequest(kWaitMs), 3);
        wm.publish(4, 3);
        ASSERT_TRUE(call(*channel_, "switchWorkspaceRight").isSuccess());
        EXPECT_EQ(wm.nextRequest(kWaitMs), 3);  // the last one stays
    }
    const engine::MethodResponse none = call(*channel_, "switchWorkspaceRight");
    EXPECT_EQ(none.errorCode, "ACTION_FAILED");
    EXPECT_EQ(none.errorMessage, "Failed to switch workspace right on macOS.");
}

TEST_F(X11Input, BorrowedKeycodesAreGivenBackWhenThePluginGoes) {
    constexpr unsigned long kSnowman = 0x01002603;
    focusEdit();
    recorder_->edit->clear();
    {
        engine::Engine own;
        registerTactoraPlugin(*own.registry());
        engine::MethodChannel channel(own.messenger(), QStringLiteral("com.tarnwick.tactora"));
        ASSERT_TRUE(call(channel, "inputText", {{"text", QStringLiteral("☃")}}).isSuccess());
        EXPECT_EQ(keycodesCarrying(kSnowman), 1);
        EXPECT_TRUE(QTest::qWaitFor([] { return recorder_->edit->text() == QStringLiteral("☃"); }, kWaitMs));
    }
    EXPECT_EQ(keycodesCarrying(kSnowman), 0);
}

TEST(X11InputUnavailable, WaylandSessionsAndServersWithoutXTestAreRefused) {
    tactora_native::InterruptibleClock clock;
    {
        qputenv("WAYLAND_DISPLAY", "wayland-0");
        auto device = tactora_native::X11InputDevice::open();
        ASSERT_NE(device, nullptr);
        tactora_native::TactoraMethodHandler handler(device.get(), clock);
        EXPECT_EQ(handler.handle("isPermissionGranted", {}).value, QVariant(false));
        EXPECT_EQ(handler.handle("tap", {}).code, "PERMISSION_DENIED");
        qunsetenv("WAYLAND_DISPLAY");
    }
    XvfbServer bare;
    ASSERT_TRUE(bare.start(320, 200, {QStringLiteral("-extension"), QStringLiteral("XTEST")}));
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", bare.display().toLocal8Bit());
    auto device = tactora_native::X11InputDevice::open();
    qputenv("DISPLAY", display);
    ASSERT_NE(device, nullptr);
    tactora_native::TactoraMethodHandler handler(device.get(), clock);
    EXPECT_EQ(handler.handle("isPermissionGranted", {}).value, QVariant(false));
    EXPECT_EQ(handler.handle("pressEnter", {}).code, "PERMISSION_DENIED");
    EXPECT_EQ(handler.handle("getScreenSize", {}).value.toMap().value("width"), QVariant(320));
}

}  // namespace
