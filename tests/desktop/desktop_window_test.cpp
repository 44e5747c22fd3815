#include "platform/desktop/desktop_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QWidget>

#include "event_loop.h"

TEST(DesktopWindow, OpensAtItsSizeAndNeverSmallerThanTheMinimum) {
    QWidget window;
    initDesktopWindow(&window);
    EXPECT_EQ(window.size(), QSize(1280, 800));
    EXPECT_EQ(window.minimumSize(), QSize(1024, 640));
    EXPECT_TRUE(window.isVisible());
    window.resize(200, 100);
    EXPECT_GE(window.width(), 1024);
    EXPECT_GE(window.height(), 640);
    setDesktopWindow(nullptr);
}

TEST(DesktopWindow, CloseHidesTheWindowAndTheApplicationLivesOn) {
    QWidget window;
    initDesktopWindow(&window);
    installCloseToHide(&window);
    installCloseToHide(&window);  // a second install adds no second filter
    EXPECT_EQ(window.findChildren<CloseToHideFilter *>().size(), 1);

    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(lastClosed.count(), 0);

    focusDesktopWindow();  // what the tray's "show" and a second launch do
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    setDesktopWindow(nullptr);
}

TEST(DesktopWindow, FocusRestoresAMinimisedWindow) {
    QWidget window;
    initDesktopWindow(&window);
    window.showMinimized();
    focusDesktopWindow();
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
    setDesktopWindow(nullptr);
}

TEST(DesktopWindow, FocusAndFocusQueryWithoutAWindowAreHarmless) {
    setDesktopWindow(nullptr);
    focusDesktopWindow();
    EXPECT_FALSE(isWindowFocused());
}

TEST(DesktopWindow, BackgroundFollowsTheDarkModeSetting) {
    EXPECT_EQ(desktopWindowBackgroundColor(true), QColor(0x04, 0x0B, 0x1B));
    EXPECT_EQ(desktopWindowBackgroundColor(false), QColor(0xF3, 0xF5, 0xFC));

    QWidget window;
    initDesktopWindow(&window);
    syncDesktopWindowBackground(true);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0x04, 0x0B, 0x1B));
    syncDesktopWindowBackground(false);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0xF3, 0xF5, 0xFC));
    setDesktopWindow(nullptr);
}
