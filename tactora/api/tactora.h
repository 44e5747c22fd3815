#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>

#include "gesture_result.h"
#include "screen_info.h"

namespace engine {
class BinaryMessenger;
class EventStream;
class MethodChannel;
struct MethodResponse;
}  // namespace engine

// The input plug-in is not there to answer (no messenger, or no handler on its channel).
class TactoraUnavailableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Connection events of the input plug-in as booleans: true for "onServiceConnected",
// false for any other event. Listening starts when it is created and stops when it is
// destroyed.
class TactoraConnectionStream : public QObject {
    Q_OBJECT
public:
    TactoraConnectionStream(engine::EventStream *events, QObject *parent);

Q_SIGNALS:
    void connection(bool connected);
    void error(const QString &code, const QString &message);
};

// The application's side of the input plug-in: one typed operation per method of its
// channel "com.tarnwick.tactora", plus its connection events.
class Tactora {
public:
    static inline const QString kMethodChannel = QStringLiteral("com.tarnwick.tactora");
    static inline const QString kEventChannel = QStringLiteral("com.tarnwick.tactora/events");

    // The process-wide instance, over the host's messenger (engine::hostMessenger()).
    static Tactora &instance();

    // An instance over a messenger of its own (tests); null means the process-wide one.
    explicit Tactora(engine::BinaryMessenger *messenger = nullptr);
    ~Tactora();
    Tactora(const Tactora &) = delete;
    Tactora &operator=(const Tactora &) = delete;

    QCoro::Task<GestureResult> tap(double x, double y);
    QCoro::Task<GestureResult> doubleTap(double x, double y);
    QCoro::Task<GestureResult> longPress(double x, double y, qint64 duration);
    QCoro::Task<GestureResult> rightClick(double x, double y);
    QCoro::Task<GestureResult> middleClick(double x, double y);
    QCoro::Task<GestureResult> swipe(double startX, double startY, double endX, double endY, qint64 duration);
    QCoro::Task<GestureResult> scroll(double startX, double startY, double endX, double endY, qint64 duration);
    QCoro::Task<GestureResult> drag(double startX, double startY, double endX, double endY, qint64 duration);
    QCoro::Task<GestureResult> pinch(double centerX, double centerY, double distance);
    QCoro::Task<GestureResult> zoom(double centerX, double centerY, double distance);
    QCoro::Task<GestureResult> mouseWheel(double x, double y, double deltaX, double deltaY, qint64 ticksX,
                                          qint64 ticksY, const QString &unit);
    QCoro::Task<GestureResult> inputText(const QString &text);
    QCoro::Task<GestureResult> pressKey(const QString &key, const QStringList &modifiers, qint64 repeat);

    QCoro::Task<GestureResult> pressBack();
    QCoro::Task<GestureResult> pressHome();
    QCoro::Task<GestureResult> pressRecents();
    QCoro::Task<GestureResult> pressNotifications();
    QCoro::Task<GestureResult> pressQuickSettings();
    QCoro::Task<GestureResult> pressPowerDialog();
    QCoro::Task<GestureResult> pressEnter();
    QCoro::Task<GestureResult> pressBackspace();
    QCoro::Task<GestureResult> pressForwardDelete();
    QCoro::Task<GestureResult> pressTab();
    QCoro::Task<GestureResult> pressEscape();
    QCoro::Task<GestureResult> pressSpace();
    QCoro::Task<GestureResult> pressArrowUp();
    QCoro::Task<GestureResult> pressArrowDown();
    QCoro::Task<GestureResult> pressArrowLeft();
    QCoro::Task<GestureResult> pressArrowRight();
    QCoro::Task<GestureResult> pasteText();
    QCoro::Task<GestureResult> clearText();
    QCoro::Task<GestureResult> pressVolumeUp();
    QCoro::Task<GestureResult> pressVolumeDown();

    QCoro::Task<bool> isPermissionGranted();
    QCoro::Task<bool> openAccessibilitySettings();
    QCoro::Task<bool> requestPermission();
    QCoro::Task<std::optional<ScreenInfo>> getScreenSize();

    // A new stream of connection events; the caller owns it (or its parent does).
    TactoraConnectionStream *connectionStream(QObject *parent = nullptr);

private:
    engine::BinaryMessenger *messenger() const;
    // The plug-in's answer; throws TactoraUnavailableError when nobody answers.
    QCoro::Task<engine::MethodResponse> invoke(QString method, QVariant arguments = {});
    QCoro::Task<GestureResult> gesture(QString method, QVariant arguments = {});
    QCoro::Task<bool> booleanQuery(QString method);

    engine::BinaryMessenger *messenger_;
};
