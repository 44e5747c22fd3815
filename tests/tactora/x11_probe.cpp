#include "x11_probe.h"

#include <QDeadlineTimer>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

int keycodesCarrying(unsigned long keysym) {
    Display *display = XOpenDisplay(nullptr);
    int low = 0;
    int high = 0;
    int perCode = 0;
    XDisplayKeycodes(display, &low, &high);
    KeySym *syms = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perCode);
    int found = 0;
    for (int code = 0; code <= high - low; ++code) {
        found += syms[code * perCode] == keysym ? 1 : 0;
    }
    XFree(syms);
    XCloseDisplay(display);
    return found;
}

struct FakeWindowManager::State {
    Display *display = nullptr;
    Window root = 0;

    void setCardinal(const char *name, long value) {
        XChangeProperty(display, root, XInternAtom(display, name, False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(&value), 1);
    }
};

FakeWindowManager::FakeWindowManager() : state_(new State) {
    state_->display = XOpenDisplay(nullptr);
    state_->root = DefaultRootWindow(state_->display);
    XSelectInput(state_->display, state_->root, SubstructureRedirectMask);
    XSync(state_->display, False);
}

FakeWindowManager::~FakeWindowManager() {
    for (const char *name : {"_NET_NUMBER_OF_DESKTOPS", "_NET_CURRENT_DESKTOP"}) {
        XDeleteProperty(state_->display, state_->root, XInternAtom(state_->display, name, False));
    }
    XSync(state_->display, False);
    XCloseDisplay(state_->display);
    delete state_;
}

void FakeWindowManager::publish(long count, long current) {
    state_->setCardinal("_NET_NUMBER_OF_DESKTOPS", count);
    state_->setCardinal("_NET_CURRENT_DESKTOP", current);
    XSync(state_->display, False);
}

long FakeWindowManager::nextRequest(int timeoutMs) {
    const Atom current = XInternAtom(state_->display, "_NET_CURRENT_DESKTOP", False);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        while (XPending(state_->display) > 0) {
            XEvent event;
            XNextEvent(state_->display, &event);
            if (event.type == ClientMessage && event.xclient.message_type == current) {
                return event.xclient.data.l[0];
            }
        }
        QThread::msleep(10);
    }
    return -1;
}
