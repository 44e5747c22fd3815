#include "method_handler.h"

#include <QHash>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

#include "input_limits.h"
#include "key_map.h"
#include "method_arguments.h"

namespace tactora_native {

const char *const TactoraMethodHandler::kPermissionDenied = "PERMISSION_DENIED";
const char *const TactoraMethodHandler::kInvalidArgument = "INVALID_ARGUMENT";

namespace {

const QString kActionFailed = QStringLiteral("ACTION_FAILED");
const QString kUnsupportedAction = QStringLiteral("UNSUPPORTED_ACTION");

PluginAnswer invalid(const QString &message) {
    return PluginAnswer::error(QLatin1String(TactoraMethodHandler::kInvalidArgument), message);
}

bool allFinite(std::initializer_list<double> values) {
    for (double value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    return true;
}

// The first bound a command breaks, checked before anything is posted.
std::optional<PluginAnswer> outOfBounds(std::initializer_list<double> coordinates,
                                        std::initializer_list<qint64> durations = {}) {
    if (!allFinite(coordinates)) {
        return invalid(QStringLiteral("Coordinates must be finite numbers."));
    }
    for (qint64 duration : durations) {
        if (duration < 0) {
            return invalid(QStringLiteral("Duration must not be negative."));
        }
        if (duration > InputLimits::maxDurationMs) {
            return invalid(QStringLiteral("Duration must be at most %1 ms.").arg(InputLimits::maxDurationMs));
        }
    }
    return std::nullopt;
}

std::optional<PluginAnswer> wheelOutOfBounds(std::initializer_list<double> pixels) {
    for (double amount : pixels) {
        if (std::abs(amount) / PointerGestures::kPixelsPerClick > InputLimits::maxWheelClicks) {
            return invalid(QStringLiteral("Scroll amount is too large."));
        }
    }
    return std::nullopt;
}

}  // namespace

struct TactoraMethodHandler::Method {
    bool postsInput = false;
    std::function<PluginAnswer(TactoraMethodHandler &, const MethodArguments &)> run;
};

TactoraMethodHandler::TactoraMethodHandler(InputDevice *device, GestureClock &clock) : device_(device), clock_(clock) {
    if (device_ != nullptr) {
        pointer_ = std::make_unique<PointerGestures>(*device_, clock_);
        keys_ = std::make_unique<KeyboardActions>(*device_, clock_);
    }
}

bool TactoraMethodHandler::permitted() const {
    return device_ != nullptr && device_->available();
}

ScreenGeometry TactoraMethodHandler::screen() {
    return device_ != nullptr ? device_->primaryScreen().value_or(ScreenGeometry{}) : ScreenGeometry{};
}

std::optional<PluginAnswer> TactoraMethodHandler::offScreen(
    std::initializer_list<std::pair<double, double>> positions) {
    const std::optional<ScreenGeometry> area = device_ != nullptr ? device_->reachableArea() : std::nullopt;
    for (const auto &[x, y] : positions) {
        // The far edges count as on the screen: a position given as a fraction of 1 lands there.
        if (!area || !(x >= area->x && x <= area->x + area->width && y >= area->y && y <= area->y + area->height)) {
            return invalid(QStringLiteral("Position is outside the screen."));
        }
    }
    return std::nullopt;
}

const TactoraMethodHandler::Method *TactoraMethodHandler::find(const QString &name) {
    using H = TactoraMethodHandler;
    using A = const MethodArguments &;
    auto answer = [](QVariant value) { return Method{false, [value](H &, A) { return PluginAnswer::ok(value); }}; };
    auto unsupported = [](const QString &method) {
        return Method{false, [method](H &, A) {
                          return PluginAnswer::error(kUnsupportedAction,
                                                     QStringLiteral("%1 is not supported on macOS.").arg(method));
                      }};
    };
    auto failing = [](const QString &message) {
        return Method{true, [message](H &, A) { return PluginAnswer::error(kActionFailed, message); }};
    };
    auto key = [](quint16 code, quint32 flags = 0) {
        return Method{true, [code, flags](H &h, A) {
                          h.keys_->pressKey(code, flags);
                          return PluginAnswer::ok();
                      }};
    };
    auto input = [](std::function<void(H &)> action) {
        return Method{true, [action](H &h, A) {
                          action(h);
                          return PluginAnswer::ok();
                      }};
    };
    auto directional = [](const QString &method) {
        return Method{true, [method](H &h, A args) { return h.directional(method, args); }};
    };

    static const QHash<QString, Method> table = {
        {QStringLiteral("isServiceRunning"), answer(true)},
        {QStringLiteral("isPermissionGranted"), Method{false, [](H &h, A) { return PluginAnswer::ok(h.permitted()); }}},
        // Nothing to grant on X11; the answer is fixed as on every platform.
        {QStringLiteral("openAccessibilitySettings"), answer(true)},
        {QStringLiteral("getScreenSize"), Method{false, [](H &h, A) { return h.getScreenSize(); }}},
        {QStringLiteral("tap"), Method{true, [](H &h, A args) { return h.tap(args); }}},
        {QStringLiteral("doubleTap"), Method{true, [](H &h, A args) { return h.doubleTap(args); }}},
        {QStringLiteral("longPress"), Method{true, [](H &h, A args) { return h.longPress(args); }}},
        {QStringLiteral("rightClick"),
         Method{true, [](H &h, A args) { return h.buttonClick(args, MouseButton::right); }}},
        {QStringLiteral("middleClick"),
         Method{true, [](H &h, A args) { return h.buttonClick(args, MouseButton::middle); }}},
        {QStringLiteral("mouseWheel"), Method{true, [](H &h, A args) { return h.mouseWheel(args); }}},
        {QStringLiteral("swipe"),
         Method{true, [](H &h, A args) { return h.swipe(args, QStringLiteral("duration"), 300); }}},
        {QStringLiteral("drag"),
         Method{true, [](H &h, A args) { return h.swipe(args, QStringLiteral("duration"), 300); }}},
        {QStringLiteral("scroll"), Method{true, [](H &h, A args) { return h.scroll(args); }}},
        {QStringLiteral("swipeUp"), directional(QStringLiteral("swipeUp"))},
        {QStringLiteral("swipeDown"), directional(QStringLiteral("swipeDown"))},
        {QStringLiteral("swipeLeft"), directional(QStringLiteral("swipeLeft"))},
        {QStringLiteral("swipeRight"), directional(QStringLiteral("swipeRight"))},
        {QStringLiteral("scrollUp"), directional(QStringLiteral("scrollUp"))},
        {QStringLiteral("scrollDown"), directional(QStringLiteral("scrollDown"))},
        {QStringLiteral("scrollLeft"), directional(QStringLiteral("scrollLeft"))},
        {QStringLiteral("scrollRight"), directional(QStringLiteral("scrollRight"))},
        {QStringLiteral("fling"), Method{true, [](H &h, A args) { return h.swipe(args, QString(), 100, 100); }}},
        {QStringLiteral("dragAndDrop"),
         Method{true, [](H &h, A args) { return h.swipe(args, QStringLiteral("dragDuration"), 500); }}},
        {QStringLiteral("threeFingerSwipe"), Method{true, [](H &h, A args) { return h.threeFingerSwipe(args); }}},
        {QStringLiteral("pinch"), answer(true)},
        {QStringLiteral("zoom"), answer(true)},
        {QStringLiteral("twoFingerSwipe"), answer(true)},
        {QStringLiteral("twoFingerTap"), answer(true)},
        {QStringLiteral("fourFingerSwipe"), answer(true)},
        {QStringLiteral("pressBack"), input([](H &h) { h.keys_->back(); })},
        {QStringLiteral("pressHome"), unsupported(QStringLiteral("pressHome"))},
        {QStringLiteral("pressRecents"), input([](H &h) { h.keys_->recents(); })},
        // The workspace overview has no window-manager request of its own.
        {QStringLiteral("showWorkspaces"), failing(QStringLiteral("Failed to open Mission Control on macOS."))},
        {QStringLiteral("switchWorkspaceLeft"),
         Method{true,
                [](H &h, A) { return h.workspace(-1, QStringLiteral("Failed to switch workspace left on macOS.")); }}},
        {QStringLiteral("switchWorkspaceRight"),
         Method{true,
                [](H &h, A) { return h.workspace(1, QStringLiteral("Failed to switch workspace right on macOS.")); }}},
        {QStringLiteral("pressNotifications"), unsupported(QStringLiteral("pressNotifications"))},
        // No desktop-neutral way to open the desktop's quick settings.
        {QStringLiteral("pressQuickSettings"), failing(QStringLiteral("Failed to open macOS Control Center."))},
        {QStringLiteral("pressPowerDialog"), unsupported(QStringLiteral("pressPowerDialog"))},
        {QStringLiteral("pressEnter"), key(VirtualKey::returnKey)},
        {QStringLiteral("pressTab"), key(VirtualKey::tab)},
        {QStringLiteral("pressEscape"), key(VirtualKey::escape)},
        {QStringLiteral("pressDelete"), key(VirtualKey::backspace)},
        {QStringLiteral("pressBackspace"), key(VirtualKey::backspace)},
        {QStringLiteral("pressForwardDelete"), key(VirtualKey::forwardDelete)},
        {QStringLiteral("pressArrowUp"), key(VirtualKey::upArrow)},
        {QStringLiteral("pressArrowDown"), key(VirtualKey::downArrow)},
        {QStringLiteral("pressArrowLeft"), key(VirtualKey::leftArrow)},
        {QStringLiteral("pressArrowRight"), key(VirtualKey::rightArrow)},
        {QStringLiteral("pressSpace"), key(VirtualKey::space)},
        {QStringLiteral("pressKey"), Method{true, [](H &h, A args) { return h.pressKey(args); }}},
        {QStringLiteral("pressVolumeUp"), input([](H &h) { h.keys_->pressMediaKey(MediaKey::volumeUp); })},
        {QStringLiteral("pressVolumeDown"), input([](H &h) { h.keys_->pressMediaKey(MediaKey::volumeDown); })},
        {QStringLiteral("pressBrightnessUp"), input([](H &h) { h.keys_->pressMediaKey(MediaKey::brightnessUp); })},
        {QStringLiteral("pressBrightnessDown"), input([](H &h) { h.keys_->pressMediaKey(MediaKey::brightnessDown); })},
        {QStringLiteral("inputText"), Method{true, [](H &h, A args) { return h.inputText(args); }}},
        {QStringLiteral("pasteText"), input([](H &h) { h.keys_->paste(); })},
        {QStringLiteral("clearText"), input([](H &h) { h.keys_->clearText(); })},
        {QStringLiteral("getRootInActiveWindow"), answer(QVariant())},
        {QStringLiteral("clickNodeById"), answer(true)},
        {QStringLiteral("clickNodeByText"), answer(true)},
        {QStringLiteral("findNodesByText"), answer(QVariantList())},
        {QStringLiteral("findNodesById"), answer(QVariantList())},
    };
    const auto it = table.constFind(name);
    return it == table.constEnd() ? nullptr : &it.value();
}

PluginAnswer TactoraMethodHandler::handle(const QString &method, const QVariant &arguments) {
    const Method *entry = find(method);
    if (entry == nullptr) {
        return PluginAnswer::notImplemented();
    }
    if (entry->postsInput && !permitted()) {
        return PluginAnswer::error(QLatin1String(kPermissionDenied),
                                   QStringLiteral("Synthetic input needs an X11 session with the XTEST extension."));
    }
    return entry->run(*this, MethodArguments(arguments));
}

PluginAnswer TactoraMethodHandler::getScreenSize() {
    if (device_ == nullptr) {
        return PluginAnswer::ok(QVariant());
    }
    const std::optional<ScreenGeometry> geometry = device_->primaryScreen();
    if (!geometry || geometry->width <= 0 || geometry->height <= 0 || !std::isfinite(geometry->scale)) {
        return PluginAnswer::ok(QVariant());
    }
    return PluginAnswer::ok(QVariantMap{
        {QStringLiteral("width"), geometry->width},
        {QStringLiteral("height"), geometry->height},
        {QStringLiteral("density"), geometry->scale},
        {QStringLiteral("scaledDensity"), geometry->scale},
        {QStringLiteral("densityDpi"), static_cast<int>(geometry->scale * 72)},
    });
}

PluginAnswer TactoraMethodHandler::tap(const MethodArguments &args) {
    const double x = args.number(QStringLiteral("x"), 0.0);
    const double y = args.number(QStringLiteral("y"), 0.0);
    const qint64 duration = args.integer(QStringLiteral("duration"), 100);
    if (auto error = outOfBounds({x, y}, {duration})) {
        return *error;
    }
    if (auto error = offScreen({{x, y}})) {
        return *error;
    }
    pointer_->click(x, y, duration);
    return PluginAnswer::ok();
}

PluginAnswer TactoraMethodHandler::doubleTap(const MethodArguments &args) {
    const double x = args.number(QStringLiteral("x"), 0.0);
    const double y = args.number(QStringLiteral("y"), 0.0);
    if (auto error = outOfBounds({x, y})) {
        return *error;
    }
    if (auto error = offScreen({{x, y}})) {
        return *error;
    }
    pointer_->click(x, y, 50);
    clock_.sleepFor(100);
    pointer_->click(x, y, 50);
    return PluginAnswer::ok();
}

PluginAnswer TactoraMethodHandler::longPress(const MethodArguments &args) {
    const double x = args.number(QStringLiteral("x"), 0.0);
    const double y = args.number(QStringLiteral("y"), 0.0);
    const qint64 duration = args.integer(QStringLiteral("duration"), 800);
    if (auto error = outOfBounds({x, y}, {duration})) {
        return *error;
    }
    if (auto error = offScreen({{x, y}})) {
        return *error;
    }
    pointer_->click(x, y, duration);
    return PluginAnswer::ok();
}

PluginAnswer TactoraMethodHandler::buttonClick(const MethodArguments &args, MouseButton button) {
    const double x = args.number(QStringLiteral("x"), 0.0);
    const double y = args.number(QStringLiteral("y"), 0.0);
    const qint64 duration = args.integer(QStringLiteral("duration"), 50);
    if (auto error = outOfBounds({x, y}, {duration})) {
        return *error;
    }
    if (auto error = offScreen({{x, y}})) {
        return *error;
    }
    pointer_->buttonClick(button, x, y, duration);
    return PluginAnswer::ok();
}

PluginAnswer TactoraMethodHandler::mouseWheel(const MethodArguments &args) {
    const double x = args.number(QStringLiteral("x"), 0.0);
    const double y = args.number(QStringLiteral("y"), 0.0);
    const double deltaX = args.number(QStringLiteral("deltaX"), 0.0);
    const double deltaY = args.number(QStringLiteral("deltaY"), 0.0);
    const qint64 ticksX = args.integer(QStringLiteral("ticksX"), 0);
    const qint64 ticksY = args.integer(QStringLiteral("ticksY"), 0);
    if (auto error = outOfBounds({x, y, deltaX, deltaY})) {
        return *error;
    }
    if (auto error = offScreen({{x, y}})) {
        return *error;
    }
    if (auto error = wheelOutOfBounds(
            {PointerGestures::wheelPixels(deltaX, ticksX), PointerGestures::wheelPixels(deltaY, ticksY)})) {
        return *error;
    }
    pointer_->mouseWheel(x, y, deltaX, deltaY, ticksX, ticksY);
    return PluginAnswer::ok();
}

PluginAnswer TactoraMethodHandler::swipe(const MethodArguments &args, const QString &durationKey,
                                         qint64 defaultDuration, std::optional<qint64> fixedDuration) {
    const double startX = args.number(QStringLiteral("startX"), 0.0);
    const double startY = args.number(QStringLiteral("startY"), 0.0);
    const double endX = args.number(QStringLiteral("endX"), 0.0);
    const double endY = args.number(QStringLiteral("endY"), 0.0);
    const qint64 duration = fixedDuration.value_or(args.integer(durationKey, defaultDuration));
    if (auto error = outOfBounds({startX, startY, endX, endY}, {duration})) {
        return *error;
    }
    if (auto error = offScreen({{startX, startY}, {endX, endY}})) {
        return *error;
    }
    pointer_->swipe(startX, startY, endX, endY, duration);
    return PluginAnswer::ok();
}

PluginAnswer TactoraMethodHandler::scroll(const MethodArguments &args) {
    const double startX = args.number(QStringLiteral("startX"), 0.0);
    const double startY = args.number(QStringLiteral("startY"), 0.0);
    const double endX = args.number(QStringLiteral("endX"), 0.0);
    const double endY = args.number(QStringLiteral("endY"), 0.0);
    const qint64 duration = args.integer(QStringLiteral("duration"), 500);
    if (auto error = outOfBounds({startX, startY, endX, endY}, {duration})) {
        return *error;
    }
    if (auto error = wheelOutOfBounds({endX - startX, endY - startY})) {
        return *error;
    }
    if (auto error = offScreen({{startX, startY}})) {  // the end only measures the wheel's travel
        return *error;
    }
    pointer_->scroll(startX, startY, endX - startX, endY - startY, duration);
    return PluginAnswer::ok();
}

PluginAnswer TactoraMethodHandler::directional(const QString &method, const MethodArguments &args) {
    const ScreenGeometry geometry = screen();
    const double width = geometry.width;
    const double height = geometry.height;
    const bool isScroll = method.startsWith(QLatin1String("scroll"));
    const bool vertical = method.endsWith(QLatin1String("Up")) || method.endsWith(QLatin1String("Down"));
    const bool backwards = method.endsWith(QLatin1String("Up")) || method.endsWith(QLatin1String("Left"));
    const double extent = vertical ? height : width;
    const double start =
        args.number(vertical ? QStringLiteral("startY") : QStringLiteral("startX"), extent * (backwards ? 0.75 : 0.25));
    const double distance = args.number(QStringLiteral("distance"), extent * 0.5);
    const qint64 duration = args.integer(QStringLiteral("duration"), isScroll ? 500 : 300);
    if (auto error = outOfBounds({start, distance}, {duration})) {
        return *error;
    }
    const double travel = backwards ? -distance : distance;
    const double startX = vertical ? width * 0.5 : start;
    const double startY = vertical ? start : height * 0.5;
    if (isScroll) {
        if (auto error = wheelOutOfBounds({travel})) {
            return *error;
        }
        if (auto error = offScreen({{startX, startY}})) {
            return *error;
        }
        pointer_->scroll(startX, startY, vertical ? 0.0 : travel, vertical ? travel : 0.0, duration);
    } else {
        const double endX = vertical ? startX : startX + travel;
        const double endY = vertical ? startY + travel : startY;
        if (auto error = offScreen({{startX, startY}, {endX, endY}})) {
            return *error;
        }
        pointer_->swipe(startX, startY, endX, endY, duration);
    }
    return PluginAnswer::ok();
}

PluginAnswer TactoraMethodHandler::workspace(int delta, const QString &failure) {
    if (!device_->switchWorkspace(delta)) {
        return PluginAnswer::error(kActionFailed, failure);
    }
    return PluginAnswer::ok();
}

// Left and right switch workspaces; up and down open overviews the desktop has no
// standard request for.
PluginAnswer TactoraMethodHandler::threeFingerSwipe(const MethodArguments &args) {
    const QString direction = args.text(QStringLiteral("direction")).toLower();
    const QString failure = QStringLiteral("Failed to perform macOS three-finger workspace shortcut.");
    if (direction == QLatin1String("left")) {
        return workspace(-1, failure);
    }
    if (direction == QLatin1String("right")) {
        return workspace(1, failure);
    }
    return PluginAnswer::error(kActionFailed, failure);
}

PluginAnswer TactoraMethodHandler::pressKey(const MethodArguments &args) {
    const QString key = args.text(QStringLiteral("key"));
    const QStringList modifiers = args.textList(QStringLiteral("modifiers"));
    // Below one still means one press.
    const qint64 repeat = std::max<qint64>(1, args.integer(QStringLiteral("repeat"), 1));
    if (repeat > InputLimits::maxRepeat) {
        return invalid(QStringLiteral("Repeat must be at most %1.").arg(InputLimits::maxRepeat));
    }
    if (!keys_->pressNamedKey(key, modifiers, repeat)) {
        return PluginAnswer::error(QStringLiteral("UNSUPPORTED"), QStringLiteral("Unsupported key: ") + key);
    }
    return PluginAnswer::ok();
}

PluginAnswer TactoraMethodHandler::inputText(const MethodArguments &args) {
    const QString text = args.text(QStringLiteral("text"));
    if (text.size() > InputLimits::maxTextLength) {
        return invalid(QStringLiteral("Text must be at most %1 characters.").arg(InputLimits::maxTextLength));
    }
    // The pauses between characters add up: one command types for at most the bound.
    if (KeyboardActions::typingTimeMs(text) > InputLimits::maxDurationMs) {
        return invalid(QStringLiteral("Typing the text would take more than %1 ms.").arg(InputLimits::maxDurationMs));
    }
    keys_->inputText(text);
    return PluginAnswer::ok();
}

}  // namespace tactora_native
