#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tactora_native {

enum class MouseButton { left, middle, right };

enum class WheelDirection { up, down, left, right };

// The primary monitor inside the root window, in pixels.
struct ScreenGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    double scale = 1.0;
};

// The primitive synthetic events the gestures are made of. Positions are relative to
// the primary monitor's top-left corner, in pixels; keys are X keysyms.
class InputDevice {
public:
    virtual ~InputDevice() = default;

    // Whether events can be produced at all (an X11 session with XTEST).
    virtual bool available() const = 0;
    virtual std::optional<ScreenGeometry> primaryScreen() = 0;
    // The area a position may lie in, in the same coordinates: the whole desktop where
    // several monitors sit around the primary one. By default the primary monitor.
    virtual std::optional<ScreenGeometry> reachableArea() {
        std::optional<ScreenGeometry> area = primaryScreen();
        if (area) {
            area->x = 0;
            area->y = 0;
        }
        return area;
    }

    virtual void movePointer(double x, double y) = 0;
    virtual void setButton(MouseButton button, bool down) = 0;
    virtual void clickWheel(WheelDirection direction, int clicks) = 0;

    // Presses or releases the key that carries `keysym` at its base level, binding a
    // spare keycode when the keymap has none. False when no keycode can carry it.
    virtual bool setKey(quint32 keysym, bool down) = 0;
    // Types one character: its key, with Shift when the keymap puts it on the shifted
    // level, or a spare keycode bound to it. False when it cannot be typed.
    virtual bool typeKeysym(quint32 keysym) = 0;

    // Moves to the workspace `delta` steps away (clamped to the first and last one).
    // False when the window manager publishes no workspaces.
    virtual bool switchWorkspace(int delta) = 0;

    // Makes sure every event sent so far has reached the server.
    virtual void sync() = 0;
};

}  // namespace tactora_native
