/*
 * Maps an action name to a row that checks its parameters through CommandReader and then calls the
 * matching plug-in gesture or key. findRemoteControlAction looks the name up in a static table
 * that is built once. Each run function reads every coordinate, duration and amount before its
 * first await, so a CommandRefused thrown by CommandReader leaves the plug-in uncalled. Positions
 * arrive as screen fractions, and CommandReader scales them to pixels of the area it was built
 * with, offset by its left and top. A missing or empty text or key gives no result and runs
 * nothing.
 */
#include "remote_control/remote_control_actions.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "tactora.h"
#include "utils/graphemes.h"

namespace {

// Counts the stops Graphemes::next makes from position 0 to the end of the text, so an empty text
// counts 0. The caller compares this count with the character bound, which is separate from the
// code-unit bound.
qsizetype characterCount(const QString &text) {
    qsizetype count = 0;
    for (qsizetype at = 0; at < text.size(); at = Graphemes::next(text, at)) {
        ++count;
    }
    return count;
}

// Both fractions are read before the await, so a position off the screen is refused before the
// plug-in is called.
QCoro::Task<ActionResult> tap(Tactora &t, const CommandReader &c) {
    const double x = c.x("x");
    const double y = c.y("y");
    co_return co_await t.tap(x, y);
}

QCoro::Task<ActionResult> doubleTap(Tactora &t, const CommandReader &c) {
    const double x = c.x("x");
    const double y = c.y("y");
    co_return co_await t.doubleTap(x, y);
}

// A duration of 0 is the agent's right click.
QCoro::Task<ActionResult> longPress(Tactora &t, const CommandReader &c) {
    const double x = c.x("x");
    const double y = c.y("y");
    // A missing or non-number duration becomes 800 ms. Zero is the only value that switches to
    // rightClick, and anything outside 0 to 10000 ms is refused.
    const qint64 duration = c.duration(800);
    if (duration == 0) {
        co_return co_await t.rightClick(x, y);
    }
    co_return co_await t.longPress(x, y, duration);
}

QCoro::Task<ActionResult> middleClick(Tactora &t, const CommandReader &c) {
    const double x = c.x("x");
    const double y = c.y("y");
    co_return co_await t.middleClick(x, y);
}

QCoro::Task<ActionResult> mouseWheel(Tactora &t, const CommandReader &c) {
    const double x = c.x("x");
    const double y = c.y("y");
    // Any "unit" that is not a JSON string, including a missing one, is passed on as "pixel".
    const QJsonValue unit = c.params().value(QLatin1String("unit"));
    // A missing delta reads as 0. A magnitude above 100000 refuses the whole command.
    const double deltaX = c.bounded("deltaX", RemoteControlLimits::maxWheelAmount);
    const double deltaY = c.bounded("deltaY", RemoteControlLimits::maxWheelAmount);
    // integer() has no bound of its own, so the ticks are checked by hand below. They are
    // truncated first, so 999.9 becomes 999 and passes, while 1500 or -1001 is refused.
    const qint64 ticksX = c.integer("ticksX", 0);
    const qint64 ticksY = c.integer("ticksY", 0);
    if (std::abs(ticksX) > RemoteControlLimits::maxWheelTicks ||
        std::abs(ticksY) > RemoteControlLimits::maxWheelTicks) {
        throw CommandRefused(QStringLiteral("wheel ticks out of range"));
    }
    co_return co_await t.mouseWheel(x, y, deltaX, deltaY, ticksX, ticksY,
                                    unit.isString() ? unit.toString() : QStringLiteral("pixel"));
}

QCoro::Task<ActionResult> swipe(Tactora &t, const CommandReader &c) {
    const double startX = c.x("startX");
    const double startY = c.y("startY");
    const double endX = c.x("endX");
    const double endY = c.y("endY");
    // A swipe defaults to 300 ms and a drag to 500 ms when "duration" is missing.
    const qint64 duration = c.duration(300);
    co_return co_await t.swipe(startX, startY, endX, endY, duration);
}

QCoro::Task<ActionResult> drag(Tactora &t, const CommandReader &c) {
    const double startX = c.x("startX");
    const double startY = c.y("startY");
    const double endX = c.x("endX");
    const double endY = c.y("endY");
    const qint64 duration = c.duration(500);
    co_return co_await t.drag(startX, startY, endX, endY, duration);
}

// The start must lie on the screen; the end is the start moved by the deltas and kept
// on the screen. A delta of more than the whole screen is no scroll anyone meant.
QCoro::Task<ActionResult> scroll(Tactora &t, const CommandReader &c) {
    // Only the start is checked as a fraction, because the end is clamped instead of refused.
    // Example: x 0.9 and deltaX 0.3 give an end of 1.0. On a width of 1000 with left 0, that
    // scrolls from 900 to 1000. A deltaX of -1.5 is refused by bounded. The pixels are computed
    // here instead of through c.x, because the end is a sum and not a parameter.
    const double fx = c.fraction("x");
    const double fy = c.fraction("y");
    const double dx = c.bounded("deltaX", 1.0);
    const double dy = c.bounded("deltaY", 1.0);
    const double endX = std::clamp(fx + dx, 0.0, 1.0);
    const double endY = std::clamp(fy + dy, 0.0, 1.0);
    const qint64 duration = c.duration(300);
    co_return co_await t.scroll(c.left() + fx * c.width(), c.top() + fy * c.height(), c.left() + endX * c.width(),
                                c.top() + endY * c.height(), duration);
}

QCoro::Task<ActionResult> pinch(Tactora &t, const CommandReader &c) {
    const double x = c.x("x");
    const double y = c.y("y");
    // A missing distance becomes 200. Negative values pass the check, and only a magnitude above
    // 100000 or a non-finite value is refused.
    const double distance = c.distance();
    if (!std::isfinite(distance) || std::abs(distance) > RemoteControlLimits::maxDistance) {
        throw CommandRefused(QStringLiteral("distance out of range"));
    }
    co_return co_await t.pinch(x, y, distance);
}

// Uses the same distance default and bound as pinch.
QCoro::Task<ActionResult> zoom(Tactora &t, const CommandReader &c) {
    const double x = c.x("x");
    const double y = c.y("y");
    const double distance = c.distance();
    if (!std::isfinite(distance) || std::abs(distance) > RemoteControlLimits::maxDistance) {
        throw CommandRefused(QStringLiteral("distance out of range"));
    }
    co_return co_await t.zoom(x, y, distance);
}

QCoro::Task<ActionResult> inputText(Tactora &t, const CommandReader &c) {
    const std::optional<QString> text = c.text("text");
    // Text that is missing, not a string, or empty ends the command with no result and no call.
    if (!text) {
        co_return std::nullopt;
    }
    // Both bounds apply: 10000 UTF-16 units and 1000 counted characters, so 1001 characters are
    // refused even if they are short. The message names the character bound even when the unit
    // bound tripped.
    if (text->size() > RemoteControlLimits::maxTextLength ||
        characterCount(*text) > RemoteControlLimits::maxTextCharacters) {
        throw CommandRefused(
            QStringLiteral("text longer than %1 characters").arg(RemoteControlLimits::maxTextCharacters));
    }
    co_return co_await t.inputText(*text);
}

QCoro::Task<ActionResult> pressKey(Tactora &t, const CommandReader &c) {
    const std::optional<QString> key = c.text("key");
    if (!key) {
        co_return std::nullopt;
    }
    // A "modifiers" value that is not an array means no modifiers. Any non-string element refuses
    // the whole command. The names are passed on as given, duplicates included.
    QStringList modifiers;
    const QJsonValue names = c.params().value(QLatin1String("modifiers"));
    if (names.isArray()) {
        for (const QJsonValue &name : names.toArray()) {
            if (!name.isString()) {
                throw CommandRefused(QStringLiteral("a modifier is not a text"));
            }
            modifiers.append(name.toString());
        }
    }
    // A repeat of 0 or below becomes 1, and one above 100 is refused.
    const qint64 repeat = c.repeat();
    co_return co_await t.pressKey(*key, modifiers, repeat);
}

// One instantiation per no-argument plug-in method. These commands read no parameters, so nothing
// here can be refused.
template <QCoro::Task<GestureResult> (Tactora::*Operation)()>
QCoro::Task<ActionResult> key(Tactora &t, const CommandReader &) {
    co_return co_await (t.*Operation)();
}

}  // namespace

// No check is made on the area here. For positional actions the handler makes sure the area is
// positive before building a reader.
CommandReader::CommandReader(const QJsonObject &params, double width, double height, double left, double top)
    : params_(params), width_(width), height_(height), left_(left), top_(top) {}

// Because number() gives 0 for anything that is not a number, a missing key passes as 0. The
// isfinite test also refuses infinities.
double CommandReader::bounded(const char *key, double bound) const {
    const double value = number(key);
    if (!std::isfinite(value) || std::abs(value) > bound) {
        throw CommandRefused(QStringLiteral("\"%1\" is out of range").arg(QLatin1String(key)));
    }
    return value;
}

double CommandReader::number(const char *key) const {
    const QJsonValue value = params_.value(QLatin1String(key));
    return value.isDouble() ? value.toDouble() : 0.0;
}

// The condition is negated as a whole, so a NaN fails it too. A missing key reads as 0 and
// therefore points at the left or top edge instead of being refused.
double CommandReader::fraction(const char *key) const {
    const double value = number(key);
    if (!(value >= 0.0 && value <= 1.0)) {
        throw CommandRefused(QStringLiteral("\"%1\" lies outside the screen").arg(QLatin1String(key)));
    }
    return value;
}

// Example: fraction 0.5, width 1920 and left 100 give 100 + 960 = 1060.
double CommandReader::x(const char *key) const {
    return left_ + fraction(key) * width_;
}

double CommandReader::y(const char *key) const {
    return top_ + fraction(key) * height_;
}

// Truncation goes toward zero, so 2.7 gives 2 and -2.7 gives -2. The clamp to ±9e18 keeps the
// value inside qint64 before the cast, so a huge number like 1e30 still converts.
qint64 CommandReader::integer(const char *key, qint64 fallback) const {
    const QJsonValue value = params_.value(QLatin1String(key));
    if (!value.isDouble()) {
        return fallback;
    }
    constexpr double kLimit = 9.0e18;
    return static_cast<qint64>(std::trunc(std::clamp(value.toDouble(), -kLimit, kLimit)));
}

// The fallback goes through the same range check as a supplied value.
qint64 CommandReader::duration(qint64 fallback) const {
    const qint64 value = integer("duration", fallback);
    if (value < 0 || value > RemoteControlLimits::maxDurationMs) {
        throw CommandRefused(QStringLiteral("duration outside 0 to %1 ms").arg(RemoteControlLimits::maxDurationMs));
    }
    return value;
}

qint64 CommandReader::repeat() const {
    // Below one still means one press.
    const qint64 value = std::max<qint64>(1, integer("repeat", 1));
    if (value > RemoteControlLimits::maxRepeat) {
        throw CommandRefused(QStringLiteral("repeat above %1").arg(RemoteControlLimits::maxRepeat));
    }
    return value;
}

double CommandReader::distance() const {
    const QJsonValue value = params_.value(QLatin1String("distance"));
    return value.isDouble() ? value.toDouble() : 200.0;
}

// An empty string counts as missing, so callers never see an empty text.
std::optional<QString> CommandReader::text(const char *key) const {
    const QJsonValue value = params_.value(QLatin1String(key));
    if (!value.isString() || value.toString().isEmpty()) {
        return std::nullopt;
    }
    return value.toString();
}

// The table is built on the first call and never changed, so the returned pointer stays valid for
// the program's lifetime. "positional" is true only for the ten pointer actions, so text and key
// commands need no screen size.
const RemoteControlAction *findRemoteControlAction(const QString &action) {
    using A = RemoteControlAction;
    static const QHash<QString, RemoteControlAction> table = {
        {QStringLiteral("tap"), A{true, tap}},
        {QStringLiteral("doubleTap"), A{true, doubleTap}},
        {QStringLiteral("longPress"), A{true, longPress}},
        {QStringLiteral("middleClick"), A{true, middleClick}},
        {QStringLiteral("mouseWheel"), A{true, mouseWheel}},
        {QStringLiteral("swipe"), A{true, swipe}},
        {QStringLiteral("scroll"), A{true, scroll}},
        {QStringLiteral("pinch"), A{true, pinch}},
        {QStringLiteral("zoom"), A{true, zoom}},
        {QStringLiteral("drag"), A{true, drag}},
        {QStringLiteral("inputText"), A{false, inputText}},
        {QStringLiteral("clearText"), A{false, key<&Tactora::clearText>}},
        {QStringLiteral("pasteText"), A{false, key<&Tactora::pasteText>}},
        {QStringLiteral("pressBack"), A{false, key<&Tactora::pressBack>}},
        {QStringLiteral("pressHome"), A{false, key<&Tactora::pressHome>}},
        {QStringLiteral("pressRecents"), A{false, key<&Tactora::pressRecents>}},
        {QStringLiteral("pressNotifications"), A{false, key<&Tactora::pressNotifications>}},
        {QStringLiteral("pressQuickSettings"), A{false, key<&Tactora::pressQuickSettings>}},
        {QStringLiteral("pressPowerDialog"), A{false, key<&Tactora::pressPowerDialog>}},
        {QStringLiteral("pressEnter"), A{false, key<&Tactora::pressEnter>}},
        {QStringLiteral("pressBackspace"), A{false, key<&Tactora::pressBackspace>}},
        {QStringLiteral("pressDelete"), A{false, key<&Tactora::pressBackspace>}},
        {QStringLiteral("pressForwardDelete"), A{false, key<&Tactora::pressForwardDelete>}},
        {QStringLiteral("pressTab"), A{false, key<&Tactora::pressTab>}},
        {QStringLiteral("pressEscape"), A{false, key<&Tactora::pressEscape>}},
        {QStringLiteral("pressSpace"), A{false, key<&Tactora::pressSpace>}},
        {QStringLiteral("pressArrowUp"), A{false, key<&Tactora::pressArrowUp>}},
        {QStringLiteral("pressArrowDown"), A{false, key<&Tactora::pressArrowDown>}},
        {QStringLiteral("pressArrowLeft"), A{false, key<&Tactora::pressArrowLeft>}},
        {QStringLiteral("pressArrowRight"), A{false, key<&Tactora::pressArrowRight>}},
        {QStringLiteral("pressKey"), A{false, pressKey}},
        {QStringLiteral("pressVolumeUp"), A{false, key<&Tactora::pressVolumeUp>}},
        {QStringLiteral("pressVolumeDown"), A{false, key<&Tactora::pressVolumeDown>}},
    };
    // A name missing from the table gives null, which the handler logs as an unknown action.
    const auto it = table.constFind(action);
    return it == table.constEnd() ? nullptr : &it.value();
}
