#include "tactora.h"

#include <QVariantMap>

#include <limits>

#include "engine/debug_print.h"
#include "engine/event_channel.h"
#include "engine/host_messenger.h"
#include "engine/method_channel.h"

namespace {

// Integers travel as 32-bit values when they fit, as 64-bit ones otherwise.
QVariant wireInt(qint64 value) {
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) {
        return QVariant(static_cast<int>(value));
    }
    return QVariant(static_cast<qlonglong>(value));
}

QVariantMap span(double startX, double startY, double endX, double endY, qint64 duration) {
    return {{QStringLiteral("startX"), startX},
            {QStringLiteral("startY"), startY},
            {QStringLiteral("endX"), endX},
            {QStringLiteral("endY"), endY},
            {QStringLiteral("duration"), wireInt(duration)}};
}

}  // namespace

TactoraConnectionStream::TactoraConnectionStream(engine::EventStream *events, QObject *parent) : QObject(parent) {
    events->setParent(this);
    connect(events, &engine::EventStream::event, this, [this](const QVariant &event) {
        const bool connected = event.typeId() == QMetaType::QVariantMap &&
                               event.toMap().value(QStringLiteral("event")) == QStringLiteral("onServiceConnected");
        Q_EMIT connection(connected);
    });
    connect(events, &engine::EventStream::error, this,
            [this](const QString &code, const QString &message, const QVariant &) { Q_EMIT error(code, message); });
}

Tactora &Tactora::instance() {
    static Tactora tactora;
    return tactora;
}

Tactora::Tactora(engine::BinaryMessenger *messenger) : messenger_(messenger) {}

Tactora::~Tactora() = default;

engine::BinaryMessenger *Tactora::messenger() const {
    return messenger_ != nullptr ? messenger_ : engine::hostMessenger();
}

QCoro::Task<engine::MethodResponse> Tactora::invoke(QString method, QVariant arguments) {
    engine::BinaryMessenger *target = messenger();
    if (target == nullptr) {
        throw TactoraUnavailableError("the input plug-in has no channel: no messenger was given");
    }
    engine::MethodChannel channel(target, kMethodChannel);
    engine::MethodResponse response = co_await channel.invokeMethod(method, arguments);
    if (response.isNotImplemented()) {
        throw TactoraUnavailableError(
            ("no implementation found for " + method + " on " + kMethodChannel).toStdString());
    }
    co_return response;
}

QCoro::Task<GestureResult> Tactora::gesture(QString method, QVariant arguments) {
    // The plug-in's refusal of a key names the key the agent sent: the log says only
    // that it was refused.
    const bool messageEchoesInput = method == QLatin1String("pressKey");
    const engine::MethodResponse response = co_await invoke(std::move(method), std::move(arguments));
    if (response.isError()) {
        debugPrint(QStringLiteral("Tactora error: %1 - %2")
                       .arg(response.errorCode,
                            messageEchoesInput ? QStringLiteral("(key not shown)") : response.errorMessage));
        co_return gestureResultForErrorCode(response.errorCode);
    }
    co_return GestureResult::success;  // whatever the value, even false
}

QCoro::Task<GestureResult> Tactora::tap(double x, double y) {
    return gesture(QStringLiteral("tap"),
                   QVariantMap{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("duration"), 100}});
}

QCoro::Task<GestureResult> Tactora::doubleTap(double x, double y) {
    return gesture(QStringLiteral("doubleTap"),
                   QVariantMap{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("delay"), 100}});
}

QCoro::Task<GestureResult> Tactora::longPress(double x, double y, qint64 duration) {
    return gesture(QStringLiteral("longPress"), QVariantMap{{QStringLiteral("x"), x},
                                                            {QStringLiteral("y"), y},
                                                            {QStringLiteral("duration"), wireInt(duration)}});
}

QCoro::Task<GestureResult> Tactora::rightClick(double x, double y) {
    return gesture(QStringLiteral("rightClick"),
                   QVariantMap{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("duration"), 50}});
}

QCoro::Task<GestureResult> Tactora::middleClick(double x, double y) {
    return gesture(QStringLiteral("middleClick"),
                   QVariantMap{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("duration"), 50}});
}

QCoro::Task<GestureResult> Tactora::swipe(double startX, double startY, double endX, double endY, qint64 duration) {
    return gesture(QStringLiteral("swipe"), span(startX, startY, endX, endY, duration));
}

QCoro::Task<GestureResult> Tactora::scroll(double startX, double startY, double endX, double endY, qint64 duration) {
    return gesture(QStringLiteral("scroll"), span(startX, startY, endX, endY, duration));
}

QCoro::Task<GestureResult> Tactora::drag(double startX, double startY, double endX, double endY, qint64 duration) {
    return gesture(QStringLiteral("drag"), span(startX, startY, endX, endY, duration));
}

QCoro::Task<GestureResult> Tactora::pinch(double centerX, double centerY, double distance) {
    return gesture(QStringLiteral("pinch"), QVariantMap{{QStringLiteral("centerX"), centerX},
                                                        {QStringLiteral("centerY"), centerY},
                                                        {QStringLiteral("distance"), distance},
                                                        {QStringLiteral("duration"), 500}});
}

QCoro::Task<GestureResult> Tactora::zoom(double centerX, double centerY, double distance) {
    return gesture(QStringLiteral("zoom"), QVariantMap{{QStringLiteral("centerX"), centerX},
                                                       {QStringLiteral("centerY"), centerY},
                                                       {QStringLiteral("distance"), distance},
                                                       {QStringLiteral("duration"), 500}});
}

QCoro::Task<GestureResult> Tactora::mouseWheel(double x, double y, double deltaX, double deltaY, qint64 ticksX,
                                               qint64 ticksY, const QString &unit) {
    return gesture(QStringLiteral("mouseWheel"), QVariantMap{{QStringLiteral("x"), x},
                                                             {QStringLiteral("y"), y},
                                                             {QStringLiteral("deltaX"), deltaX},
                                                             {QStringLiteral("deltaY"), deltaY},
                                                             {QStringLiteral("ticksX"), wireInt(ticksX)},
                                                             {QStringLiteral("ticksY"), wireInt(ticksY)},
                                                             {QStringLiteral("unit"), unit}});
}

QCoro::Task<GestureResult> Tactora::inputText(const QString &text) {
    return gesture(QStringLiteral("inputText"), QVariantMap{{QStringLiteral("text"), text}});
}

QCoro::Task<GestureResult> Tactora::pressKey(const QString &key, const QStringList &modifiers, qint64 repeat) {
    QVariantList names;
    for (const QString &modifier : modifiers) {
        names.append(modifier);
    }
    return gesture(QStringLiteral("pressKey"), QVariantMap{{QStringLiteral("key"), key},
                                                           {QStringLiteral("modifiers"), names},
                                                           {QStringLiteral("repeat"), wireInt(repeat)}});
}

#define TACTORA_KEY_OPERATION(name)              \
    QCoro::Task<GestureResult> Tactora::name() { \
        return gesture(QStringLiteral(#name));   \
    }

TACTORA_KEY_OPERATION(pressBack)
TACTORA_KEY_OPERATION(pressHome)
TACTORA_KEY_OPERATION(pressRecents)
TACTORA_KEY_OPERATION(pressNotifications)
TACTORA_KEY_OPERATION(pressQuickSettings)
TACTORA_KEY_OPERATION(pressPowerDialog)
TACTORA_KEY_OPERATION(pressEnter)
TACTORA_KEY_OPERATION(pressBackspace)
TACTORA_KEY_OPERATION(pressForwardDelete)
TACTORA_KEY_OPERATION(pressTab)
TACTORA_KEY_OPERATION(pressEscape)
TACTORA_KEY_OPERATION(pressSpace)
TACTORA_KEY_OPERATION(pressArrowUp)
TACTORA_KEY_OPERATION(pressArrowDown)
TACTORA_KEY_OPERATION(pressArrowLeft)
TACTORA_KEY_OPERATION(pressArrowRight)
TACTORA_KEY_OPERATION(pasteText)
TACTORA_KEY_OPERATION(clearText)
TACTORA_KEY_OPERATION(pressVolumeUp)
TACTORA_KEY_OPERATION(pressVolumeDown)

#undef TACTORA_KEY_OPERATION

QCoro::Task<bool> Tactora::booleanQuery(QString method) {
    const engine::MethodResponse response = co_await invoke(method);
    if (response.isError()) {
        debugPrint(QStringLiteral("Tactora.%1 error: %2").arg(method, response.errorMessage));
        co_return false;
    }
    if (!response.value.isValid() || response.value.isNull()) {
        co_return false;
    }
    if (response.value.typeId() != QMetaType::Bool) {
        throw TactoraFormatError(("Tactora." + method + ": the answer is not a boolean").toStdString());
    }
    co_return response.value.toBool();
}

QCoro::Task<bool> Tactora::isPermissionGranted() {
    return booleanQuery(QStringLiteral("isPermissionGranted"));
}

QCoro::Task<bool> Tactora::openAccessibilitySettings() {
    return booleanQuery(QStringLiteral("openAccessibilitySettings"));
}

QCoro::Task<bool> Tactora::requestPermission() {
    // Awaited into a local: g++ 12 mishandles a task awaited inside an if condition.
    const bool granted = co_await isPermissionGranted();
    if (granted) {
        co_return true;
    }
    co_return co_await openAccessibilitySettings();
}

QCoro::Task<std::optional<ScreenInfo>> Tactora::getScreenSize() {
    const engine::MethodResponse response = co_await invoke(QStringLiteral("getScreenSize"));
    if (response.isError()) {
        debugPrint(QStringLiteral("Tactora.getScreenSize error: %1").arg(response.errorMessage));
        co_return std::nullopt;
    }
    if (!response.value.isValid() || response.value.isNull()) {
        co_return std::nullopt;
    }
    if (response.value.typeId() != QMetaType::QVariantMap) {
        throw TactoraFormatError("Tactora.getScreenSize: the answer is not a map");
    }
    co_return ScreenInfo::fromMap(response.value.toMap());
}

TactoraConnectionStream *Tactora::connectionStream(QObject *parent) {
    engine::BinaryMessenger *target = messenger();
    if (target == nullptr) {
        throw TactoraUnavailableError("the input plug-in has no channel: no messenger was given");
    }
    engine::EventChannel channel(target, kEventChannel);
    return new TactoraConnectionStream(channel.receiveBroadcastStream(), parent);
}
