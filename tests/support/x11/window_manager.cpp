#include "window_manager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>

WindowManager::~WindowManager() {
    stop();
}

bool WindowManager::runs() {
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const bool named = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &count, &after, &data) == Success &&
                       count > 0;
    if (data != nullptr) {
        XFree(data);
    }
    XCloseDisplay(display);
    return named;
}

bool WindowManager::start(QString *error) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("matchbox-window-manager"));
    if (program.isEmpty()) {
        if (error) {
            *error = QStringLiteral("matchbox-window-manager is not installed (scripts/install-deps installs it)");
        }
        return false;
    }
    process_.start(program, {QStringLiteral("-use_titlebar"), QStringLiteral("no")});
    QDeadlineTimer deadline(10000);
    while (!runs() && process_.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    if (!runs()) {
        if (error) {
            *error = QStringLiteral("the window manager did not come up: ") +
                     QString::fromLocal8Bit(process_.readAllStandardError());
        }
        stop();
        return false;
    }
    return true;
}

void WindowManager::stop() {
    if (process_.state() == QProcess::NotRunning) {
        return;
    }
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

namespace x11_input {

namespace {

void send(Display *display, KeySym symbol, bool control) {
    const KeyCode code = XKeysymToKeycode(display, symbol);
    const KeyCode controlCode = XKeysymToKeycode(display, XK_Control_L);
    if (control) {
        XTestFakeKeyEvent(display, controlCode, True, CurrentTime);
    }
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (control) {
        XTestFakeKeyEvent(display, controlCode, False, CurrentTime);
    }
    XSync(display, False);
}

void withDisplay(const std::function<void(Display *)> &use) {
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return;
    }
    use(display);
    XCloseDisplay(display);
}

}  // namespace

void press(const char *keyName, bool control) {
    withDisplay([&](Display *display) { send(display, XStringToKeysym(keyName), control); });
}

void type(const QString &text) {
    withDisplay([&](Display *display) {
        for (const QChar c : text) {
            const char name[2] = {char(c.toLatin1()), 0};
            send(display, XStringToKeysym(name), false);
        }
    });
}

void click(const QPoint &global, int button) {
    withDisplay([&](Display *display) {
        XTestFakeMotionEvent(display, -1, global.x(), global.y(), CurrentTime);
        XTestFakeButtonEvent(display, unsigned(button), True, CurrentTime);
        XTestFakeButtonEvent(display, unsigned(button), False, CurrentTime);
        XSync(display, False);
    });
}

}  // namespace x11_input
