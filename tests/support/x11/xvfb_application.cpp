#include "xvfb_application.h"

#include <QApplication>

#include <cstdio>

#include "xvfb_server.h"

int runOnPrivateXvfb(int &argc, char **argv, const std::function<int()> &body) {
    XvfbServer xvfb;
    if (!xvfb.start(1280, 800)) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        return 1;
    }
    qputenv("DISPLAY", xvfb.display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("XDG_SESSION_TYPE", "x11");
    qunsetenv("WAYLAND_DISPLAY");
    int result = 0;
    {
        QApplication app(argc, argv);
        result = body();
    }
    xvfb.stop();
    return result;
}
