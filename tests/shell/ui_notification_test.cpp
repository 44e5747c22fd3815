/*
 * Exercises the path from UiNotificationCubit, through the listener that wrapNotification installs
 * on a page, to the SnackBarHost that draws the bars, and also drives the host directly. The
 * fixture builds a window with a page, wraps the page, and spies on snackBarShown. The listener
 * refreshes on a later event-loop turn through a RepaintScheduler, so each test calls settle()
 * after notify before it inspects the host. The later tests show the window and send real mouse
 * and keyboard input. They check stacking, line breaking, timed dismissal, and that a bar lets
 * input through unless it carries an action.
 */
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

#include "blocs/uiNotification/ui_notification_cubit.h"
#include "event_loop.h"
#include "localization/localizations.h"
#include "ui/common/app_snack_bar.h"
#include "ui/common/repaint_scheduler.h"
#include "ui/common/snack_bar_host.h"
#include "ui/common/ui_notification_listener.h"

namespace {

// Turns a UTF-8 literal into a QString, so the accented folder names keep their characters.
QString q(const char *text) {
    return QString::fromUtf8(text);
}

// Each test gets a fresh window, page, cubit, host and spy, so bars and queues never carry over
// between tests.
class UiNotificationTest : public ::testing::Test {
protected:
    UiNotificationTest() {
        // A fixed 800×600 size gives the geometry checks known numbers: a bar centred in an
        // 800-pixel-wide window has its centre at x = 399.
        window.resize(800, 600);
        page = new QWidget(&window);
        page->resize(800, 600);
        wrapNotification(page, &cubit);
        host = SnackBarHost::of(page);
        // The spy is created once the host exists, and it counts every bar shown during the test.
        spy = std::make_unique<QSignalSpy>(host, &SnackBarHost::snackBarShown);
    }

    // Lets the listener see the latest state: its refresh, due on the next turn, has run.
    void settle() {
        // An empty scheduler list counts as not settled, because the listener's scheduler must
        // exist before any notification can have been seen. The wait ends only when no scheduler
        // still has a refresh pending.
        ASSERT_TRUE(testing_support::waitUntil([&] {
            const QList<RepaintScheduler *> schedulers = page->findChildren<RepaintScheduler *>();
            return !schedulers.isEmpty() &&
                   std::none_of(schedulers.cbegin(), schedulers.cend(), [](auto *s) { return s->isPending(); });
        }));
    }

    // Shows the window with a field along its bottom, where the bars appear.
    QPlainTextEdit *showWithComposer() {
        // The field covers the bottom 120 pixels (y 480 to 600), where the bar appears, so a point
        // at the bar's centre also lies on the field.
        auto *composer = new QPlainTextEdit(page);
        composer->setGeometry(0, 480, 800, 120);
        window.show();
        // The tests then wait for isActiveWindow, so that keystrokes sent to the window reach the
        // focused field.
        window.activateWindow();
        return composer;
    }

    QWidget window;
    QWidget *page = nullptr;
    UiNotificationCubit cubit;
    SnackBarHost *host = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

TEST(UiNotificationState, EqualityAndTextForm) {
    // toString and equality use both the type and the message. withMessage changes only the
    // message, and a default-constructed state counts as empty.
    const UiNotificationState state{q("error"), q("boom")};
    EXPECT_EQ(state.toString(), q("UiNotificationState(type: error, message: boom)"));
    EXPECT_EQ(state, (UiNotificationState{q("error"), q("boom")}));
    EXPECT_NE(state, state.withMessage(q("other")));
    EXPECT_TRUE(UiNotificationState{}.isEmpty());
}

TEST(UiNotificationColours, OnePerTypeAndGreyForTheRest) {
    // error, success and info each have their own colour. warning gets the same grey as the empty
    // type.
    const QPair<const char *, QRgb> cases[] = {
        {"error", 0xFFF44336}, {"success", 0xFF4CAF50}, {"info", 0xFF2196F3}, {"warning", 0xFF9E9E9E}, {"", 0xFF9E9E9E},
    };
    for (const auto &[type, rgb] : cases) {
        EXPECT_EQ(UiNotificationCubit::backgroundForType(q(type)).rgba(), rgb) << type;
    }
    // appSnackBar's defaults are the dark background, 3 seconds, 14-pixel text and a corner radius
    // of 8.
    const SnackBarOptions plain = appSnackBar(q("hi"));
    EXPECT_EQ(plain.background.rgba(), 0xFF1E1E2EU);
    EXPECT_EQ(plain.duration, std::chrono::milliseconds(3000));
    EXPECT_EQ(plain.textPixelSize, 14);
    EXPECT_EQ(plain.cornerRadius, 8);
}

TEST_F(UiNotificationTest, ShowsABarInTheTypeColourOverTheOutermostWindow) {
    cubit.notify(q("warning"), q("x"));
    settle();
    ASSERT_EQ(spy->count(), 1);
    SnackBarWidget *bar = host->currentSnackBar();
    ASSERT_NE(bar, nullptr);
    // The host sits on the outermost window rather than on the page, so the bar floats over all of
    // the window's content.
    EXPECT_EQ(host->parentWidget(), &window);
    EXPECT_EQ(bar->text(), q("x"));
    // The type's grey, darkened until the white text reads at 4.5:1.
    EXPECT_EQ(bar->options().background.hslHue(), QColor(0xFF9E9E9EU).hslHue());
    EXPECT_GE(SnackBarContrast::ratio(bar->options().background, bar->options().textColor), 4.5);
    EXPECT_TRUE(cubit.state().isEmpty());  // reset so the same message can come again
    // Floating and centred at the bottom, within the side margins.
    EXPECT_GE(host->geometry().left(), SnackBarHost::kSideMargin);
    EXPECT_LE(host->geometry().width(), SnackBarHost::kMaxWidth);
    // The bar must be horizontally centred on the window.
    EXPECT_EQ(host->geometry().center().x(), window.rect().center().x());
    // QRect::bottom() is top + height − 1, so adding 1 gives the bar's lower edge. That edge must
    // sit exactly kBottomMargin above the window's bottom, at 600 − kBottomMargin.
    EXPECT_EQ(host->geometry().bottom() + 1, window.height() - SnackBarHost::kBottomMargin);
}

TEST_F(UiNotificationTest, IncompleteStatesShowNothing) {
    // A state with an empty message, or one with an empty type, must show no bar and queue
    // nothing.
    cubit.notify(q("success"), QString());
    settle();
    cubit.notify(QString(), q("no type"));
    settle();
    EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(host->currentSnackBar(), nullptr);
}

TEST_F(UiNotificationTest, TheSameMessageTwiceShowsTwice) {
    // The second identical notification reaches the host as well; because a bar is already up, it
    // is queued behind the first.
    cubit.notify(q("error"), q("again"));
    settle();
    cubit.notify(q("error"), q("again"));
    settle();
    EXPECT_EQ(spy->count(), 1);  // the second waits for the first to end
    EXPECT_EQ(host->pendingCount(), 1);
    // Hiding the current bar shows the queued one straight away: the count reaches 2 without
    // waiting, and the signal's first argument is the message.
    host->hideCurrentSnackBar();
    EXPECT_EQ(spy->count(), 2);
    EXPECT_EQ(spy->at(1).at(0).toString(), q("again"));
}

TEST_F(UiNotificationTest, OfTwoMessagesInOneTurnTheLaterShows) {
    // Both notifications land before the listener's refresh runs, so it sees only the later state;
    // "first" is neither shown nor queued.
    cubit.notify(q("info"), q("first"));
    cubit.notify(q("error"), q("second"));
    settle();
    ASSERT_EQ(spy->count(), 1);
    EXPECT_EQ(host->currentSnackBar()->text(), q("second"));
    EXPECT_EQ(host->pendingCount(), 0);
}

TEST_F(UiNotificationTest, ServerTextIsShownAsPlainText) {
    // The label must be in plain-text format, so the tags appear as literal characters and its
    // text equals the input unchanged.
    const QString markup = q("<b>bold</b> <a href=\"http://x\">link</a> <img src=\"file:///etc/passwd\">");
    cubit.notify(q("error"), markup);
    settle();
    const SnackBarWidget *bar = host->currentSnackBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->label()->textFormat(), Qt::PlainText);
    EXPECT_EQ(bar->label()->text(), markup);
}

// A folder's path is one long word: a bar narrower than the word breaks it across lines
// instead of cutting its last characters off at the edge.
TEST_F(UiNotificationTest, ALongFolderPathBreaksAcrossTheBarsLinesWithNothingCutOff) {
    FallbackTranslations::preload();
    window.show();
    // Labels have real widths only once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct Case {
        const char *name;
        const char *folder;
        const char *action;
    };
    const Case cases[] = {
        // Names of one word wider than the bar.
        {"a hashed folder",
         "/home/client/.cache/velmora/media/f34bf4ea962efd2f9d0b8d57d902b1a69845ebfa1063a271cfbd0ea739a92XY", ""},
        {"a folder named in other letters",
         "/home/client/Dokumente/ÜbersichtsplanstraßenverkehrsordnunggrößenverhältnisseærøskøbingäöüßÆØÅÄÖÜ", ""},
        // The label beside an action is narrower by the action and the space before it.
        {"beside an action", "/home/client/Downloads/Übersicht-JahresabschlussergänzungsunterlagenprüÅÖZ",
         "Show in folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = q(c.folder);
        SnackBarOptions options = appSnackBar(t(page, q("couldNotShowFolder"), {{q("folder"), folder}}));
        options.actionLabel = q(c.action);
        // Clearing drops the previous case's bar and queue, so showSnackBar displays this case's
        // bar at once instead of queueing it.
        host->clearSnackBars();
        host->showSnackBar(options);
        SnackBarWidget *bar = host->currentSnackBar();
        ASSERT_NE(bar, nullptr);
        const QLabel *label = bar->label();
        // Widths are valid only after layout has run, so this waits up to 5 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return label->isVisible() && label->width() > 0; }, 5000));
        EXPECT_EQ(label->text(), q("Could not show the folder: ") + folder);
        // Lines no wider than the label, and every line inside it.
        EXPECT_LE(label->minimumSizeHint().width(), label->width());
        // The height needed at this width fits within the label, so no wrapped line is clipped at
        // the bottom.
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        // The label's right edge must stay inside the bar, which the action button's width reduces
        // in the third case.
        EXPECT_LE(label->geometry().right(), bar->width());
    }
}

TEST_F(UiNotificationTest, BarsLeaveAfterTheirDurationAndTheNextFollows) {
    SnackBarOptions quick = appSnackBar(q("one"));
    // A 50 ms duration lets both bars expire quickly; the second bar is queued behind the first.
    quick.duration = std::chrono::milliseconds(50);
    SnackBarOptions next = quick;
    next.message = q("two");
    host->showSnackBar(quick);
    host->showSnackBar(next);
    // Created after both show calls but before any event loop has run, so neither 50 ms timer can
    // have fired unseen.
    QSignalSpy hidden(host, &SnackBarHost::snackBarHidden);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hidden.count() == 2; }, 5000));
    // The hidden order matches the show order, so the queue runs first in, first out.
    EXPECT_EQ(hidden.at(0).at(0).toString(), q("one"));
    EXPECT_EQ(hidden.at(1).at(0).toString(), q("two"));
    EXPECT_EQ(host->currentSnackBar(), nullptr);
    // With the queue empty, the host hides itself.
    EXPECT_FALSE(host->isVisible());
}

TEST_F(UiNotificationTest, AChildAddedLaterDoesNotCoverTheBar) {
    window.show();
    cubit.notify(q("info"), q("on top"));
    settle();
    // Qt stacks a later sibling above earlier ones, so this full-window child would cover the bar
    // unless the host stays on top; the yellow fill makes any covering show in the grab.
    auto *late = new QWidget(&window);
    late->resize(window.size());
    QPalette yellow = late->palette();
    yellow.setColor(QPalette::Window, Qt::yellow);
    late->setPalette(yellow);
    late->setAutoFillBackground(true);
    late->show();
    // Drawn over the later child: the bar's colour just inside its left edge.
    const QPoint inside(host->geometry().left() + 4, host->geometry().center().y());
    const QRgb barColour = host->currentSnackBar()->options().background.rgb();
    // rgb() drops alpha, matching the opaque grabbed pixel; the wait covers repaint that happens
    // asynchronously.
    EXPECT_TRUE(testing_support::waitUntil([&] { return window.grab().toImage().pixel(inside) == barColour; }));
}

// A bar lies over the composer for seconds: clicks, the wheel and a paste go to the field
// under it as if the bar were not there.
TEST_F(UiNotificationTest, TheBarTakesNoInputWhatLiesUnderItStaysUsable) {
    QPlainTextEdit *composer = showWithComposer();
    ASSERT_TRUE(testing_support::waitUntil([&] { return window.isActiveWindow(); }));
    cubit.notify(q("success"), q("Copied"));
    settle();
    ASSERT_NE(host->currentSnackBar(), nullptr);
    const QPoint onBar = host->geometry().center();
    ASSERT_TRUE(composer->geometry().contains(onBar)) << "the bar lies over the field";

    // The click is sent to the window handle, so Qt's own hit testing picks the receiver rather
    // than the test choosing a widget.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onBar);
    EXPECT_TRUE(composer->hasFocus()) << "the click reached the field under the bar";
    QGuiApplication::clipboard()->setText(q("pasted under the bar"));
    // Ctrl+V goes to whichever widget has focus, which must be the composer the click focused.
    QTest::keyClick(window.windowHandle(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(composer->toPlainText(), q("pasted under the bar"));
    EXPECT_NE(host->currentSnackBar(), nullptr) << "the bar is still there";
    // Hit testing at the bar's centre returns the composer's viewport, so the bar takes no mouse
    // input.
    EXPECT_EQ(QApplication::widgetAt(window.mapToGlobal(onBar)), composer->viewport());
}

// A bar with an action ("Show in folder") takes a real click on its button; the plain bar
// after it lets clicks through again.
TEST_F(UiNotificationTest, ABarWithAnActionTakesTheClickOnItsButtonOnly) {
    QPlainTextEdit *composer = showWithComposer();
    ASSERT_TRUE(testing_support::waitUntil([&] { return window.isActiveWindow(); }));
    int actions = 0;
    // Two bars are queued: the one with an action shows first, and the plain one waits behind it.
    SnackBarOptions withAction = appSnackBar(q("Could not open the file"));
    withAction.actionLabel = q("Show in folder");
    withAction.onAction = [&] { ++actions; };
    host->showSnackBar(withAction);
    host->showSnackBar(appSnackBar(q("Copied")));
    ASSERT_NE(host->currentSnackBar(), nullptr);
    QPushButton *button = host->currentSnackBar()->actionButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(testing_support::waitUntil([&] { return button->isVisible(); }));

    // The click is mapped to the button's centre in window coordinates. The action runs once, and
    // the next bar then takes over.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&window, button->rect().center()));
    EXPECT_EQ(actions, 1) << "the click reached the bar's button";
    ASSERT_NE(host->currentSnackBar(), nullptr) << "the next bar followed";
    // A bar without an action label has no button.
    EXPECT_EQ(host->currentSnackBar()->actionButton(), nullptr);
    const QPoint onBar = host->geometry().center();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onBar);
    EXPECT_TRUE(composer->hasFocus()) << "the plain bar lets the click through";
}

TEST_F(UiNotificationTest, NoContextOnlyResetsTheState) {
    cubit.notify(q("error"), q("lost"));
    // With a null context there is no widget to show a bar on, yet the state still returns to
    // empty.
    cubit.showSnackbar(nullptr, q("error"), q("lost"));
    EXPECT_TRUE(cubit.state().isEmpty());
}

}  // namespace
