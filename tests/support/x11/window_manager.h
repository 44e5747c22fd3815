#pragma once

#include <QPoint>
#include <QProcess>
#include <QString>

// A real window manager on the test program's display, as a user's desktop has one: it
// decides which window is active, and hands activation on when a window goes. Stopped when
// this object goes.
class WindowManager {
public:
    WindowManager() = default;
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    // Starts matchbox-window-manager and waits until it manages the screen; false when it
    // is not installed or did not come up (the reason in `error`).
    bool start(QString *error = nullptr);
    void stop();

    // Whether a window manager names its check window on the root window.
    static bool runs();

private:
    QProcess process_;
};

// Keys and clicks made on the X server itself (XTest), as a keyboard and a mouse make them:
// keys go to the window the server gives the input focus, and from there to that window's
// focus widget; a click goes to the window under the pointer.
namespace x11_input {

// One key by its X name ("Escape", "Return", "a"), with Control when `control` is set.
void press(const char *keyName, bool control = false);
// Each Latin letter or digit of `text` in turn.
void type(const QString &text);
// A click of `button` (1 left, 3 right) at a point of the screen.
void click(const QPoint &global, int button = 1);

}  // namespace x11_input
