#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

#include "gesture_result.h"

class Tactora;

// Bounds on one command; the plug-in enforces the same ones.
namespace RemoteControlLimits {
inline constexpr qint64 maxDurationMs = 10'000;
inline constexpr qint64 maxRepeat = 100;
inline constexpr qsizetype maxTextLength = 10'000;  // UTF-16 code units
// Typing pauses 10 ms after each character, so this many keep a text within one
// command's time bound.
inline constexpr qsizetype maxTextCharacters = maxDurationMs / 10;
// Wheel amounts (pixels or ticks) and pinch distances, per command.
inline constexpr double maxWheelAmount = 100'000;
inline constexpr qint64 maxWheelTicks = 1'000;
inline constexpr double maxDistance = 100'000;
}  // namespace RemoteControlLimits

// A command whose parameters are out of range: it runs nothing.
class CommandRefused : public std::runtime_error {
public:
    explicit CommandRefused(const QString &reason) : std::runtime_error(reason.toStdString()) {}
    QString reason() const { return QString::fromUtf8(what()); }
};

// A command's parameters as its action reads them, against the client's screen. Missing
// or mistyped values take the action's defaults; values out of range throw CommandRefused.
class CommandReader {
public:
    // `left` and `top` place the area the fractions refer to (the shared screen or window)
    // in the plug-in's coordinates.
    CommandReader(const QJsonObject &params, double width, double height, double left = 0.0, double top = 0.0);

    // A screen fraction (0 left or top, 1 right or bottom) scaled to pixels; a fraction
    // outside the screen is refused, never pulled to its edge.
    double x(const char *key) const;
    double y(const char *key) const;
    // The fraction itself, checked the same way.
    double fraction(const char *key) const;
    // A JSON number as is; anything else 0.
    double number(const char *key) const;
    // A JSON number whose magnitude is at most `bound` (anything else 0); a larger or
    // non-finite one is refused.
    double bounded(const char *key, double bound) const;
    // A JSON number truncated toward zero; anything else the fallback.
    qint64 integer(const char *key, qint64 fallback) const;
    // "duration" in milliseconds, 0 to the bound.
    qint64 duration(qint64 fallback) const;
    // "repeat" up to the bound; below 1 taken as 1.
    qint64 repeat() const;
    // "distance" as is; anything else 200.
    double distance() const;
    // A non-empty text, or nothing.
    std::optional<QString> text(const char *key) const;
    const QJsonObject &params() const { return params_; }
    double width() const { return width_; }
    double height() const { return height_; }
    double left() const { return left_; }
    double top() const { return top_; }

private:
    QJsonObject params_;
    double width_;
    double height_;
    double left_;
    double top_;
};

using ActionResult = std::optional<GestureResult>;

// One row of the action table: whether the action works on screen positions (so it
// needs the screen's size) and how it runs. `run` reads every parameter before it
// calls the plug-in, so a refused command has called nothing.
struct RemoteControlAction {
    bool positional = false;
    QCoro::Task<ActionResult> (*run)(Tactora &tactora, const CommandReader &command) = nullptr;
};

// The row of an action name, or null for a name the table does not know.
const RemoteControlAction *findRemoteControlAction(const QString &action);
