#pragma once

#include <QString>

#include <memory>

// A test's view of the windows on an X server: find a program's main window, ask
// whether it is mapped, and press its close button the way a window manager does.
class X11Windows {
public:
    explicit X11Windows(const QString &display);
    ~X11Windows();
    X11Windows(const X11Windows &) = delete;
    X11Windows &operator=(const X11Windows &) = delete;

    bool isOpen() const { return display_ != nullptr; }
    // A top-level window of the WM_CLASS `instanceName` at least this large; 0 when none.
    unsigned long findWindow(const QString &instanceName, int minWidth, int minHeight);
    bool isMapped(unsigned long window);
    // Sends WM_DELETE_WINDOW, as a click on the title bar's close button does.
    void requestClose(unsigned long window);

private:
    void *display_ = nullptr;
};
