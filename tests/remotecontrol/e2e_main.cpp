// Runs the end-to-end tests against a private Xvfb with the Qt xcb platform, so that the
// test window receives the synthetic events like any application would.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

#include "relvane/core/janus_logger.h"
#include "xvfb_server.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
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
        if (qEnvironmentVariableIsEmpty("RELVANE_TEST_VERBOSE")) {
            relvane::JanusLogger::instance().setLevel(relvane::JanusLogger::Level::Warning);
        }
        result = RUN_ALL_TESTS();
    }
    xvfb.stop();
    return result;
}
