#include "x11_input_device.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QtGlobal>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <mutex>

Q_LOGGING_CATEGORY(lcX11Input, "tactora.x11")

namespace tactora_native {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kKeymapFreshness = std::chrono::seconds(1);
constexpr auto kScreenFreshness = std::chrono::seconds(1);

int logXError(Display *, XErrorEvent *event) {
    qCWarning(lcX11Input) << "X request failed, error" << event->error_code << "request" << event->request_code;
    return 0;
}

// Xlib's default error handler ends the process. A host that installed its own (the
// Qt platform plugin does) keeps it; otherwise a logging one takes its place, so a
// stray error on our connection is reported instead of killing the application.
void ensureNonFatalErrorHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        const XErrorHandler current = XSetErrorHandler(nullptr);
        const XErrorHandler builtin = XSetErrorHandler(current);
        if (current == builtin) {
            XSetErrorHandler(logXError);
        }
    });
}

unsigned buttonNumber(MouseButton button) {
    switch (button) {
        case MouseButton::left:
            return 1;
        case MouseButton::middle:
            return 2;
        case MouseButton::right:
            return 3;
    }
    return 1;
}

unsigned wheelButton(WheelDirection direction) {
    switch (direction) {
        case WheelDirection::up:
            return 4;
        case WheelDirection::down:
            return 5;
        case WheelDirection::left:
            return 6;
        case WheelDirection::right:
            return 7;
    }
    return 4;
}

int toPixel(double value, int low, int high) {
    if (!std::isfinite(value)) {
        return low;
    }
    return static_cast<int>(std::lround(std::clamp(value, static_cast<double>(low), static_cast<double>(high))));
}

}  // namespace

bool X11InputDevice::waylandSession() {
    return qgetenv("XDG_SESSION_TYPE").trimmed().toLower() == "wayland" ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

std::unique_ptr<X11InputDevice> X11InputDevice::open() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return nullptr;
    }
    ensureNonFatalErrorHandler();
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        qCWarning(lcX11Input) << "cannot open the X display";
        return nullptr;
    }
    return std::unique_ptr<X11InputDevice>(new X11InputDevice(display));
}

X11InputDevice::X11InputDevice(Display *display) : display_(display) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    xtest_ = XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor) == True;
    if (XRRQueryExtension(display_, &eventBase, &errorBase) && XRRQueryVersion(display_, &major, &minor)) {
        monitors_ = major > 1 || (major == 1 && minor >= 5);
    }
    XDisplayKeycodes(display_, &minKeycode_, &maxKeycode_);
    loadKeymap();
    // Keycodes that carry no symbol at all are free to lend to characters the
    // layout lacks; the highest ones first, as they are the least likely to be used.
    for (int code = maxKeycode_; code >= minKeycode_; --code) {
        const auto first = keymap_.begin() + (code - minKeycode_) * symsPerKeycode_;
        if (std::all_of(first, first + symsPerKeycode_, [](unsigned long sym) { return sym == NoSymbol; })) {
            spares_.push_back(SpareKey{static_cast<unsigned>(code)});
        }
    }
}

X11InputDevice::~X11InputDevice() {
    for (const SpareKey &spare : spares_) {
        if (spare.held) {
            sendKey(spare.keycode, false);
        }
        if (spare.keysym != NoSymbol) {
            bindKeycode(spare.keycode, NoSymbol);
        }
    }
    XSync(display_, False);
    XCloseDisplay(display_);
}

bool X11InputDevice::available() const {
    return xtest_ && !waylandSession();
}

void X11InputDevice::loadKeymap() {
    const int count = maxKeycode_ - minKeycode_ + 1;
    int perCode = 0;
    KeySym *syms = XGetKeyboardMapping(display_, static_cast<KeyCode>(minKeycode_), count, &perCode);
    keymap_.assign(syms, syms + static_cast<std::size_t>(count) * perCode);
    symsPerKeycode_ = perCode;
    XFree(syms);
    keymapLoaded_ = Clock::now();
}

// The layout can change under us (the user switches it); a second-old copy is close
// enough for remote typing and costs one round trip per second at most.
void X11InputDevice::refreshKeymapIfStale() {
    if (Clock::now() - keymapLoaded_ > kKeymapFreshness) {
        loadKeymap();
    }
}

std::optional<X11InputDevice::KeyPlace> X11InputDevice::findKeysym(unsigned long keysym, bool baseLevelOnly) {
    refreshKeymapIfStale();
    const int levels = std::min(symsPerKeycode_, baseLevelOnly ? 1 : 2);
    for (int level = 0; level < levels; ++level) {
        for (int code = minKeycode_; code <= maxKeycode_; ++code) {
            if (keymap_[static_cast<std::size_t>((code - minKeycode_) * symsPerKeycode_ + level)] == keysym) {
                return KeyPlace{static_cast<unsigned>(code), level};
            }
        }
    }
    return std::nullopt;
}

X11InputDevice::SpareKey *X11InputDevice::spareFor(unsigned keycode) {
    for (SpareKey &spare : spares_) {
        if (spare.keycode == keycode) {
            return &spare;
        }
    }
    return nullptr;
}

// A character already lent a keycode keeps it; otherwise the least recently used free
// keycode is rebound. Rotating through them keeps a client that is still reading
// earlier key events from seeing them with a newer binding.
std::optional<unsigned> X11InputDevice::spareKeycodeFor(unsigned long keysym) {
    SpareKey *chosen = nullptr;
    for (SpareKey &spare : spares_) {
        if (spare.keysym == keysym) {
            chosen = &spare;
            break;
        }
        if (!spare.held && (chosen == nullptr || spare.lastUse < chosen->lastUse)) {
            chosen = &spare;
        }
    }
    if (chosen == nullptr) {
        return std::nullopt;
    }
    if (chosen->keysym != keysym) {
        bindKeycode(chosen->keycode, keysym);
        chosen->keysym = keysym;
    }
    chosen->lastUse = ++useCounter_;
    return chosen->keycode;
}

void X11InputDevice::bindKeycode(unsigned keycode, unsigned long keysym) {
    std::vector<KeySym> syms(static_cast<std::size_t>(symsPerKeycode_), NoSymbol);
    syms[0] = keysym;
    if (syms.size() > 1) {
        syms[1] = keysym;  // the same character with or without Shift
    }
    XChangeKeyboardMapping(display_, static_cast<int>(keycode), symsPerKeycode_, syms.data(), 1);
    XSync(display_, False);
    std::copy(syms.begin(), syms.end(), keymap_.begin() + (keycode - minKeycode_) * symsPerKeycode_);
}

void X11InputDevice::sendKey(unsigned keycode, bool down) {
    XTestFakeKeyEvent(display_, keycode, down ? True : False, CurrentTime);
}

bool X11InputDevice::setKey(quint32 keysym, bool down) {
    if (!xtest_ || keysym == NoSymbol) {
        return false;
    }
    std::optional<unsigned> keycode;
    if (const auto place = findKeysym(keysym, true)) {
        keycode = place->keycode;
    } else {
        keycode = spareKeycodeFor(keysym);
    }
    if (!keycode) {
        // The keysym stays out of the log: it is a character of the text being typed.
        qCWarning(lcX11Input) << "no keycode can carry the requested keysym";
        return false;
    }
    if (SpareKey *spare = spareFor(*keycode)) {
        spare->held = down;
        spare->lastUse = ++useCounter_;
    }
    sendKey(*keycode, down);
    return true;
}

bool X11InputDevice::typeKeysym(quint32 keysym) {
    if (!xtest_ || keysym == NoSymbol) {
        return false;
    }
    const std::optional<KeyPlace> place = findKeysym(keysym, false);
    if (place && place->level == 1) {
        const auto shift = findKeysym(XK_Shift_L, true);
        if (shift) {
            sendKey(shift->keycode, true);
            sendKey(place->keycode, true);
            sendKey(place->keycode, false);
            sendKey(shift->keycode, false);
            return true;
        }
    } else if (place) {
        if (SpareKey *spare = spareFor(place->keycode)) {
            spare->lastUse = ++useCounter_;
        }
        sendKey(place->keycode, true);
        sendKey(place->keycode, false);
        return true;
    }
    const std::optional<unsigned> spare = spareKeycodeFor(keysym);
    if (!spare) {
        qCWarning(lcX11Input) << "no spare keycode left to type a character";
        return false;
    }
    sendKey(*spare, true);
    sendKey(*spare, false);
    return true;
}

ScreenGeometry X11InputDevice::queryPrimaryScreen() {
    const int screen = DefaultScreen(display_);
    ScreenGeometry geometry{0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen), 1.0};
    if (!monitors_) {
        return geometry;
    }
    int count = 0;
    XRRMonitorInfo *monitors = XRRGetMonitors(display_, RootWindow(display_, screen), True, &count);
    if (monitors == nullptr) {
        return geometry;
    }
    const XRRMonitorInfo *chosen = count > 0 ? &monitors[0] : nullptr;
    for (int i = 0; i < count; ++i) {
        if (monitors[i].primary) {
            chosen = &monitors[i];
            break;
        }
    }
    if (chosen != nullptr && chosen->width > 0 && chosen->height > 0) {
        geometry = ScreenGeometry{chosen->x, chosen->y, chosen->width, chosen->height, 1.0};
    }
    XRRFreeMonitors(monitors);
    return geometry;
}

std::optional<ScreenGeometry> X11InputDevice::primaryScreen() {
    if (!screen_ || Clock::now() - screenLoaded_ > kScreenFreshness) {
        screen_ = queryPrimaryScreen();
        screenLoaded_ = Clock::now();
    }
    return screen_;
}

std::optional<ScreenGeometry> X11InputDevice::reachableArea() {
    if (display_ == nullptr) {
        return std::nullopt;
    }
    const ScreenGeometry origin = primaryScreen().value_or(ScreenGeometry{});
    const int screen = DefaultScreen(display_);
    return ScreenGeometry{-origin.x, -origin.y, DisplayWidth(display_, screen), DisplayHeight(display_, screen),
                          origin.scale};
}

void X11InputDevice::movePointer(double x, double y) {
    if (!xtest_) {
        return;
    }
    const ScreenGeometry origin = primaryScreen().value_or(ScreenGeometry{});
    const int screen = DefaultScreen(display_);
    const int rootX = toPixel(origin.x + x, 0, DisplayWidth(display_, screen) - 1);
    const int rootY = toPixel(origin.y + y, 0, DisplayHeight(display_, screen) - 1);
    XTestFakeMotionEvent(display_, screen, rootX, rootY, CurrentTime);
}

void X11InputDevice::setButton(MouseButton button, bool down) {
    if (xtest_) {
        XTestFakeButtonEvent(display_, buttonNumber(button), down ? True : False, CurrentTime);
    }
}

void X11InputDevice::clickWheel(WheelDirection direction, int clicks) {
    if (!xtest_) {
        return;
    }
    const unsigned button = wheelButton(direction);
    for (int i = 0; i < clicks; ++i) {
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
    }
}

bool X11InputDevice::readCardinal(const char *property, long &value) {
    const Atom atom = XInternAtom(display_, property, True);
    if (atom == None) {
        return false;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    const int status = XGetWindowProperty(display_, DefaultRootWindow(display_), atom, 0, 1, False, XA_CARDINAL, &type,
                                          &format, &items, &remaining, &data);
    const bool found = status == Success && type == XA_CARDINAL && format == 32 && items == 1 && data != nullptr;
    if (found) {
        value = *reinterpret_cast<long *>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

// The EWMH way to change workspaces: ask the window manager through the root window.
bool X11InputDevice::switchWorkspace(int delta) {
    long count = 0;
    long current = 0;
    if (!readCardinal("_NET_NUMBER_OF_DESKTOPS", count) || !readCardinal("_NET_CURRENT_DESKTOP", current) ||
        count < 1) {
        return false;
    }
    const long target = std::clamp(current + delta, 0L, count - 1);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = DefaultRootWindow(display_);
    event.xclient.message_type = XInternAtom(display_, "_NET_CURRENT_DESKTOP", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = target;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, DefaultRootWindow(display_), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display_, False);
    return true;
}

void X11InputDevice::sync() {
    XSync(display_, False);
    // Nothing is selected on this connection, but the server still sends keymap
    // notices to every client: drop them so the queue does not grow.
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
        }
    }
}

}  // namespace tactora_native
