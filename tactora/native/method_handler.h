#pragma once

#include <QString>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

#include "gesture_clock.h"
#include "input_device.h"
#include "keyboard_actions.h"
#include "plugin_answer.h"
#include "pointer_gestures.h"

namespace tactora_native {

class MethodArguments;

// The plug-in's method table: every method of the channel, its argument defaults,
// its effect through the input device and its answer. Runs one call at a time on
// the thread that owns the device.
class TactoraMethodHandler {
public:
    // `device` may be null (no display): input methods then answer PERMISSION_DENIED.
    TactoraMethodHandler(InputDevice *device, GestureClock &clock);

    PluginAnswer handle(const QString &method, const QVariant &arguments);

    static const char *const kPermissionDenied;
    static const char *const kInvalidArgument;

private:
    struct Method;
    static const Method *find(const QString &name);

    bool permitted() const;
    ScreenGeometry screen();
    // An error answer when a position lies off the desktop (or no desktop is known).
    std::optional<PluginAnswer> offScreen(std::initializer_list<std::pair<double, double>> positions);

    PluginAnswer getScreenSize();
    PluginAnswer tap(const MethodArguments &args);
    PluginAnswer doubleTap(const MethodArguments &args);
    PluginAnswer longPress(const MethodArguments &args);
    PluginAnswer buttonClick(const MethodArguments &args, MouseButton button);
    PluginAnswer mouseWheel(const MethodArguments &args);
    PluginAnswer swipe(const MethodArguments &args, const QString &durationKey, qint64 defaultDuration,
                       std::optional<qint64> fixedDuration = std::nullopt);
    PluginAnswer scroll(const MethodArguments &args);
    PluginAnswer directional(const QString &method, const MethodArguments &args);
    PluginAnswer threeFingerSwipe(const MethodArguments &args);
    PluginAnswer workspace(int delta, const QString &failure);
    PluginAnswer pressKey(const MethodArguments &args);
    PluginAnswer inputText(const MethodArguments &args);

    InputDevice *device_;
    GestureClock &clock_;
    std::unique_ptr<PointerGestures> pointer_;
    std::unique_ptr<KeyboardActions> keys_;
};

}  // namespace tactora_native
