#pragma once

#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "input_device.h"

// Xlib's types, without pulling its macros into every file that includes this one.
struct _XDisplay;

namespace tactora_native {

// Synthetic input through the XTEST extension on a display connection of its own.
// Used by one thread only (the plug-in's), like every Xlib connection here.
class X11InputDevice final : public InputDevice {
public:
    // Whether the session is a Wayland one, where X events would not reach most windows.
    static bool waylandSession();

    // Opens the session's display ($DISPLAY); nothing when there is none. The device
    // is returned also without XTEST, answering `available()` with false.
    static std::unique_ptr<X11InputDevice> open();
    ~X11InputDevice() override;

    X11InputDevice(const X11InputDevice &) = delete;
    X11InputDevice &operator=(const X11InputDevice &) = delete;

    bool available() const override;
    std::optional<ScreenGeometry> primaryScreen() override;
    std::optional<ScreenGeometry> reachableArea() override;
    void movePointer(double x, double y) override;
    void setButton(MouseButton button, bool down) override;
    void clickWheel(WheelDirection direction, int clicks) override;
    bool setKey(quint32 keysym, bool down) override;
    bool typeKeysym(quint32 keysym) override;
    bool switchWorkspace(int delta) override;
    void sync() override;

private:
    struct KeyPlace {
        unsigned keycode = 0;
        int level = 0;  // 0: base, 1: with Shift
    };
    struct SpareKey {
        unsigned keycode = 0;
        unsigned long keysym = 0;  // 0: unbound
        quint64 lastUse = 0;
        bool held = false;
    };

    explicit X11InputDevice(_XDisplay *display);
    void loadKeymap();
    void refreshKeymapIfStale();
    std::optional<KeyPlace> findKeysym(unsigned long keysym, bool baseLevelOnly);
    std::optional<unsigned> spareKeycodeFor(unsigned long keysym);
    void bindKeycode(unsigned keycode, unsigned long keysym);
    SpareKey *spareFor(unsigned keycode);
    void sendKey(unsigned keycode, bool down);
    bool readCardinal(const char *property, long &value);
    ScreenGeometry queryPrimaryScreen();

    _XDisplay *display_ = nullptr;
    bool xtest_ = false;
    bool monitors_ = false;  // RandR 1.5 monitor list
    int minKeycode_ = 8;
    int maxKeycode_ = 255;
    int symsPerKeycode_ = 0;
    std::vector<unsigned long> keymap_;
    std::chrono::steady_clock::time_point keymapLoaded_;
    std::vector<SpareKey> spares_;
    quint64 useCounter_ = 0;
    std::optional<ScreenGeometry> screen_;
    std::chrono::steady_clock::time_point screenLoaded_;
};

}  // namespace tactora_native
