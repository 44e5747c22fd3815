#include "x11_windows.h"

#include <QByteArray>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

Display *asDisplay(void *display) {
    return static_cast<Display *>(display);
}

}  // namespace

X11Windows::X11Windows(const QString &display) {
    display_ = XOpenDisplay(display.toLocal8Bit().constData());
}

X11Windows::~X11Windows() {
    if (display_ != nullptr) {
        XCloseDisplay(asDisplay(display_));
    }
}

unsigned long X11Windows::findWindow(const QString &instanceName, int minWidth, int minHeight) {
    Display *dpy = asDisplay(display_);
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        return 0;
    }
    unsigned long found = 0;
    const QByteArray wanted = instanceName.toLocal8Bit();
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XClassHint hint{};
        if (!XGetClassHint(dpy, children[i], &hint)) {
            continue;
        }
        const bool sameProgram = hint.res_name != nullptr && wanted == hint.res_name;
        XFree(hint.res_name);
        XFree(hint.res_class);
        XWindowAttributes attributes{};
        if (sameProgram && XGetWindowAttributes(dpy, children[i], &attributes) && attributes.width >= minWidth &&
            attributes.height >= minHeight) {
            found = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

bool X11Windows::isMapped(unsigned long window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(asDisplay(display_), window, &attributes) && attributes.map_state == IsViewable;
}

void X11Windows::requestClose(unsigned long window) {
    Display *dpy = asDisplay(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, window, False, NoEventMask, &event);
    XFlush(dpy);
}
