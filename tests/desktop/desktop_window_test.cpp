/*
 * Tests the main desktop window: its starting and minimum size on various available screen areas,
 * close-to-hide (or close-to-minimise when no tray is shown), bringing it back with
 * focusDesktopWindow, and a background colour that follows dark mode. Every test registers its
 * widget with initDesktopWindow and clears it with setDesktopWindow(nullptr) before the widget
 * goes out of scope. The size cases call DesktopWindowMetrics::fitToAvailableArea directly, so
 * they do not depend on the screen of the machine running the test.
 */
#include "platform/desktop/desktop_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QWidget>

#include "event_loop.h"

TEST(DesktopWindow, OpensAtItsSizeAndNeverSmallerThanTheMinimum) {
    QWidget window;
    initDesktopWindow(&window);
    // The expected sizes come from the window's own screen, so this check holds on any display.
    const auto fitted = DesktopWindowMetrics::fitToAvailableArea(window.screen()->availableSize());
    EXPECT_EQ(window.size(), fitted.size);
    EXPECT_EQ(window.minimumSize(), fitted.minimum);
    EXPECT_TRUE(window.isVisible());
    // The request of 200x100 is below the minimum, so both dimensions must stay at or above the
    // fitted minimum.
    window.resize(200, 100);
    EXPECT_GE(window.width(), fitted.minimum.width());
    EXPECT_GE(window.height(), fitted.minimum.height());
    setDesktopWindow(nullptr);
}

// One screen case: the available area the window is fitted to, and the size and minimum expected
// for it.
struct ScreenCase {
    const char *name;
    QSize available;  // device-independent pixels
    QSize size;
    QSize minimum;
};

// googletest uses this to print the parameter, so failures show the case name instead of raw
// bytes.
void PrintTo(const ScreenCase &value, std::ostream *out) {
    *out << value.name;  // readable, stable test names
}

class WindowOnScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(WindowOnScreen, OpensInsideTheAvailableAreaAndKeepsItsSizesWhereTheyFit) {
    const ScreenCase &c = GetParam();
    // With a margin of 8x40, a 1280x770 area cannot take the 1280x800 size, so the size becomes
    // 1272x730, the area minus the margin.
    const auto fitted = DesktopWindowMetrics::fitToAvailableArea(c.available, QSize(8, 40));
    EXPECT_EQ(fitted.size, c.size);
    EXPECT_EQ(fitted.minimum, c.minimum);
}

// When the area is large enough, the sizes stay at 1280x800 and 1024x640. At 1093x586 the window
// becomes 1085x546, so the minimum height also drops to 546, while the width of 1024 still fits. A
// 0x0 area counts as unknown and keeps the defaults.
INSTANTIATE_TEST_SUITE_P(Screens, WindowOnScreen,
                         ::testing::Values(ScreenCase{"FullHd", {1920, 1050}, {1280, 800}, {1024, 640}},
                                           // 1600x1000 at 125 %, a 30-pixel panel
                                           ScreenCase{"Scaled1600x1000", {1280, 770}, {1272, 730}, {1024, 640}},
                                           // 1366x768 at 100 % and at 125 %
                                           ScreenCase{"Laptop1366x768", {1366, 740}, {1280, 700}, {1024, 640}},
                                           ScreenCase{"ScaledLaptop", {1093, 586}, {1085, 546}, {1024, 546}},
                                           ScreenCase{"UnknownScreen", {0, 0}, {1280, 800}, {1024, 640}}),
                         [](const auto &testCase) { return std::string(testCase.param.name); });

TEST(DesktopWindow, CloseHidesTheWindowAndTheApplicationLivesOn) {
    QWidget window;
    initDesktopWindow(&window);
    const auto trayShown = [] { return true; };
    installCloseToHide(&window, trayShown);
    // Installing twice must not stack filters, otherwise one close would be handled twice.
    installCloseToHide(&window, trayShown);  // a second install adds no second filter
    EXPECT_EQ(window.findChildren<CloseToHideFilter *>().size(), 1);

    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // close returns false because the filter ignores the close event. The window is hidden, not
    // destroyed, and lastWindowClosed never fires, so the application does not quit.
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(lastClosed.count(), 0);

    focusDesktopWindow();  // what the tray's "show" and a second launch do
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    setDesktopWindow(nullptr);
}

TEST(DesktopWindow, WithoutATrayCloseMinimisesSoTheWindowStaysReachable) {
    QWidget window;
    initDesktopWindow(&window);
    bool trayShown = false;
    // The predicate is asked again on every close, so changing trayShown later changes what the
    // next close does.
    installCloseToHide(&window, [&] { return trayShown; });

    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    // Minimised rather than hidden, so the window can still be reached from the task bar when
    // there is no tray.
    EXPECT_TRUE(window.windowState() & Qt::WindowMinimized);
    EXPECT_EQ(lastClosed.count(), 0);
    focusDesktopWindow();
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);

    // A tray host that appears later is used from the next close on.
    trayShown = true;
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    setDesktopWindow(nullptr);
}

// focusDesktopWindow must clear the minimised state, not just raise the window.
TEST(DesktopWindow, FocusRestoresAMinimisedWindow) {
    QWidget window;
    initDesktopWindow(&window);
    window.showMinimized();
    focusDesktopWindow();
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
    setDesktopWindow(nullptr);
}

// With no window registered, focusing does nothing and the focus query reports false.
TEST(DesktopWindow, FocusAndFocusQueryWithoutAWindowAreHarmless) {
    setDesktopWindow(nullptr);
    focusDesktopWindow();
    EXPECT_FALSE(isWindowFocused());
}

TEST(DesktopWindow, BackgroundFollowsTheDarkModeSetting) {
    // The colour for each mode is fixed, and syncDesktopWindowBackground writes it into the window
    // palette's Window role.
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
