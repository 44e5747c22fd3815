// The desktop capturer's sources on a private X server: the windows without a window manager
// (viewable named top-level windows) and with one (its client list), the updates that report
// windows coming and going, and the capture sources composed for the gateway client.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>

#include "event_loop.h"
#include "platform/screen_capture/desktop_capturer.h"
#include "platform/screen_capture/x11_window_list.h"
#include "xvfb_server.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::waitUntil;
using SourceType = DesktopCapturer::SourceType;

namespace {

// Each test gets its own 800 by 800 Xvfb server. Its display name is exported as DISPLAY before
// XOpenDisplay(nullptr), which reads that variable, so the test's own connection talks to that
// server. The list and capturer that each test builds later are created after DISPLAY is set.
class WindowListTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.start(800, 800));
        qputenv("DISPLAY", xvfb.display().toLocal8Bit());
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    // The window manager is stopped only if a test started it, with up to three seconds to exit.
    // Closing the test's connection afterwards lets the server discard the windows created through
    // it.
    void TearDown() override {
        if (wm.state() != QProcess::NotRunning) {
            wm.terminate();  // the one process this test started
            wm.waitForFinished(3000);
        }
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    // Creates a 200 by 150 white top-level window at (10, 10). Leaving the name null or skipping
    // the map produces the windows that must be filtered out. XSync makes the server handle the
    // requests before another connection lists windows; without it they could still sit in Xlib's
    // output buffer.
    Window window(const char *name, bool map = true) {
        Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 200, 150, 0, 0, 0xffffff);
        if (name != nullptr) {
            XStoreName(display, w, name);
        }
        if (map) {
            XMapWindow(display, w);
        }
        XSync(display, False);
        return w;
    }
    // Names are sorted so that comparisons do not depend on the order in which the windows are
    // enumerated.
    QStringList names(const QList<X11WindowList::Window> &windows) {
        QStringList out;
        for (const auto &w : windows) {
            out << w.name;
        }
        out.sort();
        return out;
    }

    XvfbServer xvfb;
    Display *display = nullptr;
    QProcess wm;
};

TEST_F(WindowListTest, WithoutAWindowManagerTheNamedViewableWindowsAreListed) {
    window("Notes");
    window("Terminal");
    // The unnamed window and the unmapped window are the two that must not appear in the list.
    window(nullptr);          // no name
    window("Hidden", false);  // not viewable
    X11WindowList list;
    ASSERT_TRUE(list.isOpen());
    EXPECT_EQ(names(list.windows()), (QStringList{"Notes", "Terminal"}));
}

TEST_F(WindowListTest, WithAWindowManagerItsClientListIsUsed) {
    wm.start(QStringLiteral("matchbox-window-manager"), {QStringLiteral("-use_titlebar"), QStringLiteral("no")});
    ASSERT_TRUE(wm.waitForStarted(5000)) << "scripts/install-deps installs matchbox-window-manager";
    const Window notes = window("Notes");
    window("Terminal");
    X11WindowList list;
    // The window manager adopts new windows on its own schedule, so the client list is polled for
    // up to ten seconds instead of being read once.
    ASSERT_TRUE(waitUntil(
        [&] {
            return names(list.windows()) == QStringList{"Notes", "Terminal"};
        },
        10s))
        << names(list.windows()).join(", ").toStdString();
    EXPECT_FALSE(list.geometry(notes).isEmpty());
    EXPECT_FALSE(list.grab(notes, {160, 100}).isNull());
}

TEST_F(WindowListTest, UpdatesReportWindowsComingAndGoingAndSourcesAreComposedFromNumbersOnly) {
    const Window first = window("First");
    DesktopCapturer capturer;
    // On a single Xvfb screen the capturer reports exactly one source, "screen:0".
    const QList<DesktopCapturer::Source> screens = await(capturer.getSources({SourceType::Screen}));
    ASSERT_EQ(screens.size(), 1);
    EXPECT_EQ(screens.first().id, "screen:0");
    EXPECT_FALSE(screens.first().thumbnail.isNull());
    const QList<DesktopCapturer::Source> windows = await(capturer.getSources({SourceType::Window}));
    ASSERT_EQ(windows.size(), 1);
    EXPECT_FALSE(windows.first().thumbnail.isNull());

    // The spies are attached only after the first listing, so they record just the changes made
    // below.
    QSignalSpy added(&capturer, &DesktopCapturer::sourceAdded);
    QSignalSpy removed(&capturer, &DesktopCapturer::sourceRemoved);
    window("Second");
    XDestroyWindow(display, first);
    XSync(display, False);
    // Creating "Second" and destroying "First" before this call must produce exactly one added
    // signal and one removed signal.
    capturer.updateSources({SourceType::Window});
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first().first().value<DesktopCapturer::Source>().name, "Second");
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed.first().first().value<DesktopCapturer::Source>().name, "First");

    // Window ids have the form "window:<xid>", and mid(7) drops the seven-character prefix:
    // "window:4194305" becomes 4194305.
    const quint64 second = added.first().first().value<DesktopCapturer::Source>().id.mid(7).toULongLong();
    EXPECT_EQ(capturer.pipelineFor(QStringLiteral("window:%1").arg(second)),
              QStringLiteral("ximagesrc xid=%1 use-damage=false show-pointer=true").arg(second));
    // The bounds are inclusive, so an 800-pixel-wide screen ends at 799.
    EXPECT_EQ(capturer.pipelineFor("screen:0"),
              "ximagesrc startx=0 starty=0 endx=799 endy=799 use-damage=false show-pointer=true");
    // No pipeline is produced for an unknown screen index, an xid that is not listed, text after a
    // valid id, a trailing suffix, or an empty id.
    for (const char *id : {"screen:7", "window:12345", "screen:0 ! filesink location=/tmp/x", "window:1;rm", ""}) {
        EXPECT_FALSE(capturer.pipelineFor(QString::fromLatin1(id))) << id;
    }
}

}  // namespace
