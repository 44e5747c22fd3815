#include "remote_control/remote_control_handler.h"

#include <QJsonArray>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <coroutine>
#include <exception>
#include <utility>

#include "tactora.h"
#include "debug_print.h"

namespace {

// Bounds on one command; the plug-in enforces the same ones.
constexpr qint64 kMaxDurationMs = 10'000;
constexpr qint64 kMaxRepeat = 100;
constexpr qsizetype kMaxTextLength = 10'000;
// Commands arrive far slower than they run; a flood beyond this is not kept.
constexpr qsizetype kMaxQueuedCommands = 500;

const QString kPrefix = QStringLiteral("[RemoteControlHandler] ");

double number(const QJsonObject &params, const char *key) {
    const QJsonValue value = params.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : 0.0;
}

qint64 integer(const QJsonObject &params, const char *key, qint64 fallback) {
    const QJsonValue value = params.value(QLatin1String(key));
    if (!value.isDouble()) {
        return fallback;
    }
    constexpr double kLimit = 9.0e18;
    return static_cast<qint64>(std::trunc(std::clamp(value.toDouble(), -kLimit, kLimit)));
}

double distance(const QJsonObject &params) {
    const QJsonValue value = params.value(QLatin1String("distance"));
    return value.isDouble() ? value.toDouble() : 200.0;
}

// A position on the agent's view of the screen, kept on the screen.
double fraction(double value) {
    return std::clamp(value, 0.0, 1.0);
}

bool needsScreen(const QString &action) {
    static const QStringList positional = {
        QStringLiteral("tap"),         QStringLiteral("doubleTap"), QStringLiteral("longPress"),
        QStringLiteral("middleClick"), QStringLiteral("swipe"),     QStringLiteral("scroll"),
        QStringLiteral("mouseWheel"),  QStringLiteral("pinch"),     QStringLiteral("zoom"),
        QStringLiteral("drag"),
    };
    return positional.contains(action);
}

bool usableScreen(const std::optional<ScreenInfo> &screen) {
    return screen && screen->width > 0 && screen->height > 0;
}

void drop(const RemoteControlEvent &event, const QString &why) {
    // The action only: parameters may hold typed text.
    debugPrint(kPrefix + QStringLiteral("dropped %1: %2").arg(event.action, why));
}

}  // namespace

// One command's place in the queue. Its coroutine waits here until the command
// before it has finished, or until it is dropped.
struct RemoteControlHandler::Ticket {
    bool flushed = false;
    bool started = false;
    bool woken = false;
    std::coroutine_handle<> waiter;

    void wake() {
        woken = true;
        if (waiter) {
            std::exchange(waiter, {}).resume();
        }
    }

    struct Turn {
        Ticket &ticket;
        bool await_ready() const noexcept { return ticket.woken; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { ticket.waiter = handle; }
        void await_resume() const noexcept {}
    };
};

RemoteControlHandler::RemoteControlHandler(Tactora &tactora, QObject *parent) : QObject(parent), tactora_(tactora) {}

// Commands that have not started yet end with nothing; the running one still
// finishes, without touching this object again.
RemoteControlHandler::~RemoteControlHandler() {
    const QList<std::shared_ptr<Ticket>> queued = std::exchange(queue_, {});
    for (const auto &ticket : queued) {
        if (!ticket->started) {
            ticket->flushed = true;
            ticket->wake();
        }
    }
}

QCoro::Task<void> RemoteControlHandler::initialize() {
    QPointer<RemoteControlHandler> self(this);
    std::optional<ScreenInfo> screen;
    try {
        screen = co_await tactora_.getScreenSize();
    } catch (const std::exception &e) {
        debugPrint(kPrefix + QStringLiteral("screen size unavailable: ") + QString::fromUtf8(e.what()));
    }
    if (!self) {
        co_return;
    }
    screen_ = screen;
    debugPrint(kPrefix + QStringLiteral("screen: %1x%2")
                             .arg(screen ? QString::number(screen->width) : QStringLiteral("null"),
                                  screen ? QString::number(screen->height) : QStringLiteral("null")));
}

void RemoteControlHandler::dispose() {
    screen_.reset();
    flushWaiting();
}

void RemoteControlHandler::setEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    enabled_ = enabled;
    debugPrint(kPrefix +
               (enabled ? QStringLiteral("remote control enabled") : QStringLiteral("remote control disabled")));
    if (!enabled) {
        flushWaiting();
    }
}

// Everything that has not started goes; the running command finishes on its own.
void RemoteControlHandler::flushWaiting() {
    QList<std::shared_ptr<Ticket>> waiting;
    for (auto it = queue_.begin(); it != queue_.end();) {
        if ((*it)->started) {
            ++it;
        } else {
            waiting.append(*it);
            it = queue_.erase(it);
        }
    }
    if (waiting.isEmpty()) {
        return;
    }
    debugPrint(kPrefix + QStringLiteral("dropped %1 waiting command(s)").arg(waiting.size()));
    for (const auto &ticket : waiting) {
        ticket->flushed = true;
        ticket->wake();
    }
}

// The next command starts from the event loop, not inside the one that just ended,
// so a long run of commands that end at once cannot pile up on the stack.
void RemoteControlHandler::passTurn(const std::shared_ptr<Ticket> &ticket) {
    queue_.removeOne(ticket);
    if (!queue_.isEmpty() && !queue_.first()->started) {
        std::shared_ptr<Ticket> next = queue_.first();
        QMetaObject::invokeMethod(
            this, [next] { next->wake(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<std::optional<GestureResult>> RemoteControlHandler::handleEvent(RemoteControlEvent event) {
    if (!enabled_) {
        drop(event, QStringLiteral("remote control is not enabled"));
        co_return std::nullopt;
    }
    if (queue_.size() > kMaxQueuedCommands) {
        drop(event, QStringLiteral("too many commands waiting"));
        co_return std::nullopt;
    }
    QPointer<RemoteControlHandler> self(this);
    auto ticket = std::make_shared<Ticket>();
    queue_.append(ticket);
    if (queue_.size() > 1) {
        co_await Ticket::Turn{*ticket};
    }
    if (ticket->flushed) {
        co_return std::nullopt;
    }
    ticket->started = true;
    std::optional<GestureResult> result;
    try {
        result = co_await execute(event);
    } catch (const std::exception &e) {
        debugPrint(kPrefix + QStringLiteral("%1 failed: %2").arg(event.action, QString::fromUtf8(e.what())));
    } catch (...) {
        debugPrint(kPrefix + QStringLiteral("%1 failed").arg(event.action));
    }
    if (self) {
        self->passTurn(ticket);
    }
    co_return result;
}

QCoro::Task<std::optional<GestureResult>> RemoteControlHandler::execute(const RemoteControlEvent &event) {
    QPointer<RemoteControlHandler> self(this);
    const QString &action = event.action;
    const QJsonObject &p = event.params;

    if (!screen_) {
        co_await initialize();
        if (!self) {
            co_return std::nullopt;
        }
    }
    if (!enabled_) {
        drop(event, QStringLiteral("remote control is not enabled"));
        co_return std::nullopt;
    }
    if (needsScreen(action) && !usableScreen(screen_)) {
        drop(event, QStringLiteral("the screen size is unknown"));
        co_return std::nullopt;
    }
    const double width = screen_ ? screen_->width : 0.0;
    const double height = screen_ ? screen_->height : 0.0;
    auto x = [&](const char *key) { return fraction(number(p, key)) * width; };
    auto y = [&](const char *key) { return fraction(number(p, key)) * height; };
    auto duration = [&](qint64 fallback) -> std::optional<qint64> {
        const qint64 value = integer(p, "duration", fallback);
        if (value > kMaxDurationMs) {
            drop(event, QStringLiteral("duration above %1 ms").arg(kMaxDurationMs));
            return std::nullopt;
        }
        return value;
    };

    Tactora &t = tactora_;
    if (action == QLatin1String("tap")) {
        co_return co_await t.tap(x("x"), y("y"));
    }
    if (action == QLatin1String("doubleTap")) {
        co_return co_await t.doubleTap(x("x"), y("y"));
    }
    if (action == QLatin1String("longPress")) {
        const auto d = duration(800);
        if (!d)
            co_return std::nullopt;
        if (*d == 0) {
            co_return co_await t.rightClick(x("x"), y("y"));
        }
        co_return co_await t.longPress(x("x"), y("y"), *d);
    }
    if (action == QLatin1String("middleClick")) {
        co_return co_await t.middleClick(x("x"), y("y"));
    }
    if (action == QLatin1String("mouseWheel")) {
        const QJsonValue unit = p.value(QLatin1String("unit"));
        co_return co_await t.mouseWheel(x("x"), y("y"), number(p, "deltaX"), number(p, "deltaY"),
                                        integer(p, "ticksX", 0), integer(p, "ticksY", 0),
                                        unit.isString() ? unit.toString() : QStringLiteral("pixel"));
    }
    if (action == QLatin1String("swipe") || action == QLatin1String("drag")) {
        const auto d = duration(action == QLatin1String("swipe") ? 300 : 500);
        if (!d)
            co_return std::nullopt;
        if (action == QLatin1String("swipe")) {
            co_return co_await t.swipe(x("startX"), y("startY"), x("endX"), y("endY"), *d);
        }
        co_return co_await t.drag(x("startX"), y("startY"), x("endX"), y("endY"), *d);
    }
    if (action == QLatin1String("scroll")) {
        const auto d = duration(300);
        if (!d)
            co_return std::nullopt;
        const double fx = fraction(number(p, "x"));
        const double fy = fraction(number(p, "y"));
        co_return co_await t.scroll(fx * width, fy * height, fraction(fx + number(p, "deltaX")) * width,
                                    fraction(fy + number(p, "deltaY")) * height, *d);
    }
    if (action == QLatin1String("pinch")) {
        co_return co_await t.pinch(x("x"), y("y"), distance(p));
    }
    if (action == QLatin1String("zoom")) {
        co_return co_await t.zoom(x("x"), y("y"), distance(p));
    }
    if (action == QLatin1String("inputText")) {
        const QJsonValue text = p.value(QLatin1String("text"));
        if (!text.isString() || text.toString().isEmpty()) {
            co_return std::nullopt;
        }
        if (text.toString().size() > kMaxTextLength) {
            drop(event, QStringLiteral("text longer than %1 characters").arg(kMaxTextLength));
            co_return std::nullopt;
        }
        co_return co_await t.inputText(text.toString());
    }
    if (action == QLatin1String("pressKey")) {
        const QJsonValue key = p.value(QLatin1String("key"));
        if (!key.isString() || key.toString().isEmpty()) {
            co_return std::nullopt;
        }
        QStringList modifiers;
        const QJsonValue names = p.value(QLatin1String("modifiers"));
        if (names.isArray()) {
            for (const QJsonValue &name : names.toArray()) {
                if (!name.isString()) {
                    drop(event, QStringLiteral("a modifier is not a text"));
                    co_return std::nullopt;
                }
                modifiers.append(name.toString());
            }
        }
        const qint64 repeat = integer(p, "repeat", 1);
        if (repeat > kMaxRepeat) {
            drop(event, QStringLiteral("repeat above %1").arg(kMaxRepeat));
            co_return std::nullopt;
        }
        co_return co_await t.pressKey(key.toString(), modifiers, repeat);
    }

    using KeyOperation = QCoro::Task<GestureResult> (Tactora::*)();
    static const QHash<QString, KeyOperation> keys = {
        {QStringLiteral("clearText"), &Tactora::clearText},
        {QStringLiteral("pasteText"), &Tactora::pasteText},
        {QStringLiteral("pressBack"), &Tactora::pressBack},
        {QStringLiteral("pressHome"), &Tactora::pressHome},
        {QStringLiteral("pressRecents"), &Tactora::pressRecents},
        {QStringLiteral("pressNotifications"), &Tactora::pressNotifications},
        {QStringLiteral("pressQuickSettings"), &Tactora::pressQuickSettings},
        {QStringLiteral("pressPowerDialog"), &Tactora::pressPowerDialog},
        {QStringLiteral("pressEnter"), &Tactora::pressEnter},
        {QStringLiteral("pressBackspace"), &Tactora::pressBackspace},
        {QStringLiteral("pressDelete"), &Tactora::pressBackspace},
        {QStringLiteral("pressForwardDelete"), &Tactora::pressForwardDelete},
        {QStringLiteral("pressTab"), &Tactora::pressTab},
        {QStringLiteral("pressEscape"), &Tactora::pressEscape},
        {QStringLiteral("pressSpace"), &Tactora::pressSpace},
        {QStringLiteral("pressArrowUp"), &Tactora::pressArrowUp},
        {QStringLiteral("pressArrowDown"), &Tactora::pressArrowDown},
        {QStringLiteral("pressArrowLeft"), &Tactora::pressArrowLeft},
        {QStringLiteral("pressArrowRight"), &Tactora::pressArrowRight},
        {QStringLiteral("pressVolumeUp"), &Tactora::pressVolumeUp},
        {QStringLiteral("pressVolumeDown"), &Tactora::pressVolumeDown},
    };
    if (const auto it = keys.constFind(action); it != keys.constEnd()) {
        co_return co_await (t.*it.value())();
    }
    debugPrint(kPrefix + QStringLiteral("unknown action: ") + action);
    co_return std::nullopt;
}
