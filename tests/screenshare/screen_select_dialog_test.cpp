// The screen-source picker over a fake capturer, and (with VELMORA_SCREENSHOT_DIR set) a PNG
// of it in both themes for a person to judge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "event_loop.h"
#include "share_fakes.h"
#include "themes/theme_manager.h"
#include "ui/screen_select/screen_select_dialog.h"
#include "ui/screen_select/screen_select_thumbnail.h"

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;
using SourceType = DesktopCapturer::SourceType;
using Source = DesktopCapturer::Source;

namespace {

// A solid fill with a darker block, so each thumbnail has visible structure instead of a single
// colour.
QImage picture(QColor color) {
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(color);
    QPainter p(&image);
    p.fillRect(20, 20, 140, 80, color.darker(160));
    return image;
}

// Sources are keyed by the first requested type. An optional gate for that type holds the query
// until the test opens it, and fails makes it throw after the gate. updates records each
// updateSources call.
class FakeCapturer : public DesktopCapturer {
public:
    QMap<SourceType, QList<Source>> lists;
    QMap<SourceType, share_test::Gate *> gates;
    bool fails = false;
    QList<QList<SourceType>> updates;

    QCoro::Task<QList<Source>> getSources(QList<SourceType> types) override {
        share_test::Gate *gate = gates.value(types.first());
        if (gate != nullptr) {
            co_await gate->pass();
        }
        if (fails) {
            throw std::runtime_error("the display server went away");
        }
        QList<Source> out = lists.value(types.first());
        co_return out;
    }
    void updateSources(QList<SourceType> types) override { updates << types; }
};

// screen(1) gives id "screen:1", name "Screen 2" and a 1920x1080 rectangle starting at x = 1920.
Source screen(int index, QColor color = Qt::darkCyan) {
    return {QStringLiteral("screen:%1").arg(index), QStringLiteral("Screen %1").arg(index + 1), SourceType::Screen,
            QRect(index * 1920, 0, 1920, 1080), picture(color)};
}
// The thumbnail hue is id * 47 % 360, so window 9 gets 423 % 360 = 63. Without a thumbnail the
// image is null.
Source window(quint64 id, const QString &name, bool withThumbnail = true) {
    return {QStringLiteral("window:%1").arg(id), name, SourceType::Window, QRect(0, 0, 800, 600),
            withThumbnail ? picture(QColor::fromHsv(static_cast<int>(id * 47 % 360), 120, 200)) : QImage()};
}

QStringList names(const QList<Source> &sources) {
    QStringList out;
    for (const Source &s : sources) {
        out << s.name;
    }
    return out;
}

// Walks four parents up from the grid to the stacked widget holding the tab's pages, and returns
// null if that widget is not a QStackedWidget.
QWidget *shownPage(ScreenSelectDialog &dialog, SourceType type) {
    auto *stack = qobject_cast<QStackedWidget *>(
        dialog.grid(type)->parentWidget()->parentWidget()->parentWidget()->parentWidget());
    return stack != nullptr ? stack->currentWidget() : nullptr;
}

// Exact text match on any label under the page.
bool showsText(QWidget *page, const QString &text) {
    const QList<QLabel *> labels = page->findChildren<QLabel *>();
    return std::any_of(labels.cbegin(), labels.cend(), [&](const QLabel *l) { return l->text() == text; });
}

// 700x500 comes out as 652x452, the screen less 48 in each dimension; 1920x1080 is held to
// 720x580.
TEST(ScreenSelectDialogTest, TheDialogFitsTheScreenWithinItsLimits) {
    const struct {
        QSize screen;
        QSize dialog;
    } cases[] = {
        {{1920, 1080}, {720, 580}},
        {{700, 500}, {652, 452}},
        {{300, 200}, {280, 240}},  // the minimum, though wider than the screen less 48
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ScreenSelectDialog::sizeFor(c.screen), c.dialog) << c.screen.width();
    }
    EXPECT_EQ(toString(ScreenSelectionStyle::ring), "ScreenSelectionStyle.ring");
    EXPECT_EQ(qHash(ScreenSelectDialogStyle{}), qHash(ScreenSelectDialogStyle{}));
}

class PickerTest : public ::testing::Test {
protected:
    // Two screens and three windows, the last one without a thumbnail. Showing the dialog starts
    // the screen query at once.
    void SetUp() override {
        capturer.lists[SourceType::Screen] = {screen(0), screen(1, Qt::darkMagenta)};
        capturer.lists[SourceType::Window] = {window(7, "Beta notes"), window(9, "alpha terminal"),
                                              window(11, "Mail — Inbox with a rather long subject line", false)};
        dialog = std::make_unique<ScreenSelectDialog>(capturer);
        dialog->show();
    }

    FakeCapturer capturer;
    std::unique_ptr<ScreenSelectDialog> dialog;
};

TEST_F(PickerTest, ScreensLoadFirstAndTheWindowTabLoadsWhenOpenedSortedByName) {
    // Loading is true straight after construction, before any query has answered.
    EXPECT_TRUE(dialog->shouldShowLoadingForType(SourceType::Screen));  // from the very start
    ASSERT_TRUE(waitUntil([&] { return !dialog->shouldShowLoadingForType(SourceType::Screen); }));
    EXPECT_EQ(dialog->grid(SourceType::Screen)->tiles().size(), 2);
    EXPECT_EQ(dialog->grid(SourceType::Screen)->columns(), 2);
    EXPECT_TRUE(capturer.updates.isEmpty());

    // A closed gate holds the window query, so the loading page can be seen.
    share_test::Gate windows;
    windows.closed = true;
    capturer.gates[SourceType::Window] = &windows;
    dialog->setCurrentTab(1);
    spin(20ms);
    EXPECT_TRUE(dialog->shouldShowLoadingForType(SourceType::Window));
    EXPECT_TRUE(showsText(shownPage(*dialog, SourceType::Window), ScreenSelectDialog::kLoadingText));
    windows.open();
    ASSERT_TRUE(waitUntil([&] { return !dialog->shouldShowLoadingForType(SourceType::Window); }));
    // Names are ordered ignoring case: "alpha terminal" comes before "Beta notes", although 'B'
    // precedes 'a' in code-point order.
    EXPECT_EQ(names(dialog->sourcesOfType(SourceType::Window)),
              (QStringList{"alpha terminal", "Beta notes", "Mail — Inbox with a rather long subject line"}));
    EXPECT_EQ(dialog->grid(SourceType::Window)->columns(), 3);
    // The periodic update follows the last loaded type.
    ASSERT_TRUE(waitUntil([&] { return !capturer.updates.isEmpty(); }, 5s));
    EXPECT_EQ(capturer.updates.last(), QList<SourceType>{SourceType::Window});
}

TEST_F(PickerTest, NoScreensShowsTheEmptyTextAndAFailedQueryStopsLoading) {
    // A new dialog replaces the one from SetUp, so the empty screen list is read by its first
    // query.
    capturer.lists[SourceType::Screen] = {};
    dialog = std::make_unique<ScreenSelectDialog>(capturer);
    dialog->show();
    ASSERT_TRUE(waitUntil([&] { return !dialog->shouldShowLoadingForType(SourceType::Screen); }));
    EXPECT_TRUE(showsText(shownPage(*dialog, SourceType::Screen), "No screens available"));

    // The window query throws, yet loading ends and the empty-list text is shown.
    capturer.fails = true;
    dialog->setCurrentTab(1);
    ASSERT_TRUE(waitUntil([&] { return !dialog->shouldShowLoadingForType(SourceType::Window); }));
    EXPECT_TRUE(showsText(shownPage(*dialog, SourceType::Window), "No windows available"));
}

// Both lists load once, then the screen tab is shown again, so reopening the window tab starts a
// second window query.
TEST_F(PickerTest, AWindowAddedDuringItsLoadShowsAtOnceAndThumbnailsArriveLater) {
    ASSERT_TRUE(waitUntil([&] { return !dialog->shouldShowLoadingForType(SourceType::Screen); }));
    dialog->setCurrentTab(1);
    ASSERT_TRUE(waitUntil([&] { return !dialog->shouldShowLoadingForType(SourceType::Window); }));
    dialog->setCurrentTab(0);
    ASSERT_TRUE(waitUntil([&] { return !dialog->shouldShowLoadingForType(SourceType::Screen); }));

    // Back on the windows, their list loads again: the page shows loading until a window
    // arrives, through the query or through a notice.
    share_test::Gate windows;
    windows.closed = true;
    capturer.gates[SourceType::Window] = &windows;
    dialog->setCurrentTab(1);
    spin(20ms);
    EXPECT_TRUE(dialog->shouldShowLoadingForType(SourceType::Window));
    // A window added while the gated query is pending ends loading at once and appears as a tile
    // with no thumbnail.
    Q_EMIT capturer.sourceAdded(window(21, "Editor", false));
    EXPECT_FALSE(dialog->shouldShowLoadingForType(SourceType::Window));
    ASSERT_EQ(dialog->grid(SourceType::Window)->tiles().size(), 1);
    EXPECT_TRUE(dialog->grid(SourceType::Window)->tiles().first()->source().thumbnail.isNull());
    // A change notice for the same id fills in the existing tile's thumbnail.
    Q_EMIT capturer.sourceChanged(window(21, "Editor", true));
    EXPECT_FALSE(dialog->grid(SourceType::Window)->tiles().first()->source().thumbnail.isNull());
    windows.open();
    // When the query finally answers, its three windows join the added one, giving four tiles.
    ASSERT_TRUE(waitUntil([&] {
        return !dialog->shouldShowLoadingForType(SourceType::Window) &&
               dialog->grid(SourceType::Window)->tiles().size() == 4;
    }));
}

TEST_F(PickerTest, ShareReturnsThePickedSourceAcrossTabsAndCancelReturnsNothing) {
    ASSERT_TRUE(waitUntil([&] { return !dialog->shouldShowLoadingForType(SourceType::Screen); }));
    EXPECT_FALSE(dialog->shareButton()->isEnabled());
    dialog->confirm();  // nothing picked: nothing happens
    EXPECT_TRUE(dialog->isVisible());

    // A hovered tile rises only while it is not selected.
    ScreenSelectThumbnail *tile = dialog->grid(SourceType::Screen)->tiles().at(1);
    // Hovering an unselected tile raises its elevation to 2.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(tile, &enter);
    EXPECT_EQ(tile->elevation(), 2);
    // A mouse release on the tile selects it, and a selected tile drops back to elevation 0.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(tile, &press);
    EXPECT_EQ(dialog->selectedSource()->id, "screen:1");
    EXPECT_TRUE(dialog->grid(SourceType::Screen)->tiles().at(1)->isSelected());
    EXPECT_EQ(tile->elevation(), 0);
    EXPECT_TRUE(dialog->shareButton()->isEnabled());

    dialog->setCurrentTab(1);
    ASSERT_TRUE(waitUntil([&] { return !dialog->shouldShowLoadingForType(SourceType::Window); }));
    EXPECT_TRUE(dialog->shareButton()->isEnabled());  // the pick from the other tab stays
    // Sharing from the window tab returns the screen picked on the other tab, stops the refresh
    // timer and disposes of the dialog's side effects.
    dialog->shareButton()->click();
    ASSERT_TRUE(dialog->result());
    EXPECT_EQ(dialog->result()->id, "screen:1");
    EXPECT_TRUE(dialog->sideEffectsDisposed());
    EXPECT_FALSE(dialog->hasRefreshTimer());

    // Each of the three ways to close without sharing leaves no result and no timer. The dialog
    // also stops listening, so a later sourceAdded adds nothing and triggers no update.
    for (const char *way : {"cancel", "close", "escape"}) {
        auto other = std::make_unique<ScreenSelectDialog>(capturer);
        other->show();
        ASSERT_TRUE(waitUntil([&] { return !other->shouldShowLoadingForType(SourceType::Screen); }));
        other->selectSource(screen(0));
        if (QString::fromLatin1(way) == "cancel") {
            other->findChild<QPushButton *>("screenSelectCancel")->click();
        } else if (QString::fromLatin1(way) == "close") {
            other->findChild<QToolButton *>("screenSelectClose")->click();
        } else {
            other->reject();
        }
        EXPECT_FALSE(other->result()) << way;
        EXPECT_FALSE(other->hasRefreshTimer()) << way;
        const int updatesBefore = static_cast<int>(capturer.updates.size());
        Q_EMIT capturer.sourceAdded(window(99, "late"));  // no longer received
        EXPECT_TRUE(other->sourcesOfType(SourceType::Window).isEmpty()) << way;
        EXPECT_EQ(capturer.updates.size(), updatesBefore);
    }
}

TEST_F(PickerTest, APressBesideThePickerOrTheEndOfTheCallCancelsItAndFreesTheWindow) {
    QWidget window;
    window.resize(900, 700);
    window.show();
    AppCallData live;
    live.uuid = QStringLiteral("c-1");
    live.callStatus = CallStatus::connected;
    // A connected call; each way below starts from this state.
    const CallState connected = CallState{}.with([&](CallState &s) { s.ongoingCall = live; });
    Cubit<CallState> calls(connected);
    // The barrier is the widget laid over the host window while the picker is open, found by its
    // object name.
    const auto barrier = [&] { return window.findChild<QWidget *>(QStringLiteral("dismissBarrier")); };
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"a press beside the dialog", [&] { QTest::mouseClick(barrier(), Qt::LeftButton, {}, QPoint(10, 10)); }},
        {"the call hangs up",
         [&] {
             calls.emit(connected.with([](CallState &s) { s.ongoingCall->callStatus = CallStatus::disconnecting; }));
         }},
        {"the call is gone", [&] { calls.emit(CallState{}); }},
    };
    for (const auto &[way, dismiss] : ways) {
        SCOPED_TRACE(way);
        // Re-emitted at the start of each round, because the previous dismissal changed or removed
        // the call.
        calls.emit(connected);
        auto choice = ScreenSelectDialog::choose(&window, capturer, &calls);
        QPointer<ScreenSelectDialog> open = window.findChild<ScreenSelectDialog *>();
        ASSERT_TRUE(open);
        ASSERT_TRUE(waitUntil([&] { return open && !open->shouldShowLoadingForType(SourceType::Screen); }));
        open->selectSource(screen(0));
        ASSERT_NE(barrier(), nullptr);
        // A state change that keeps the call connected must not close the picker.
        calls.emit(connected.with([](CallState &s) { s.muted = true; }));  // the call goes on
        spin(20ms);
        EXPECT_TRUE(open && open->isVisible());

        dismiss();
        // Each dismissal makes choose() finish with no source, and the dialog and its barrier are
        // both deleted.
        EXPECT_FALSE(testing_support::await(std::move(choice)));
        EXPECT_TRUE(waitUntil([&] { return !open && barrier() == nullptr; }));
    }
    // A picker opened after the call ended closes at once.
    EXPECT_FALSE(testing_support::await(ScreenSelectDialog::choose(&window, capturer, &calls)));
    // With the call going on, the picked source comes back.
    calls.emit(connected);
    auto choice = ScreenSelectDialog::choose(&window, capturer, &calls);
    QPointer<ScreenSelectDialog> open = window.findChild<ScreenSelectDialog *>();
    ASSERT_TRUE(open);
    ASSERT_TRUE(waitUntil([&] { return open && !open->shouldShowLoadingForType(SourceType::Screen); }));
    open->selectSource(screen(1));
    open->confirm();
    const std::optional<relvane::DesktopSource> picked = testing_support::await(std::move(choice));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->id, "screen:1");
}

// The first tile takes focus once the screens load. Space on it selects, and Return sent to the
// focused widget triggers the default Share button.
TEST_F(PickerTest, TheKeyboardStartsOnTheFirstSourceSpacePicksItAndEnterShares) {
    dialog->show();
    ASSERT_TRUE(waitUntil([&] { return !dialog->shouldShowLoadingForType(SourceType::Screen); }));
    ScreenSelectThumbnail *first = dialog->grid(SourceType::Screen)->tiles().at(0);
    EXPECT_EQ(dialog->focusWidget(), first);
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(first, &space);
    ASSERT_TRUE(dialog->selectedSource());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(dialog->focusWidget(), &enter);
    ASSERT_TRUE(dialog->result()) << "Enter reaches the default button";
    EXPECT_EQ(dialog->result()->id, dialog->selectedSource()->id);
}

// Whether the tile is marked in the bright primary colour, as the selection is: pixels
// along the top edge of its grey picture that differ from the same tile drawn plain and
// take the primary colour's hue and brightness.
bool looksSelected(ScreenSelectThumbnail *tile) {
    // Drawn unselected at the same size, to serve as the reference image.
    ScreenSelectThumbnail plain(tile->source(), false, {});
    plain.resize(tile->size());
    const QImage drawn = tile->grab().toImage();
    const QImage reference = plain.grab().toImage();
    const int primaryHue = currentTheme(tile).colorScheme.primary.hsvHue();
    int marked = 0;
    // Scans the middle half of the top six rows; a 200-pixel-wide tile checks x from 50 to 149,
    // which is 600 pixels.
    for (int x = drawn.width() / 4; x < drawn.width() * 3 / 4; ++x) {
        for (int y = 0; y <= 5; ++y) {
            const QColor pixel = drawn.pixelColor(x, y);
            const QColor before = reference.pixelColor(x, y);
            const int change = std::abs(pixel.red() - before.red()) + std::abs(pixel.green() - before.green()) +
                               std::abs(pixel.blue() - before.blue());
            // Saturation above 60, value above 110 and hue within 30 of the primary count as the
            // primary colour. A pixel is marked only if its summed RGB change from the reference
            // is also above 30.
            const bool primaryLike =
                pixel.hsvSaturation() > 60 && pixel.value() > 110 && std::abs(pixel.hsvHue() - primaryHue) < 30;
            marked += change > 30 && primaryLike ? 1 : 0;
        }
    }
    return marked > 10;
}

// What the tiles show and what Share offers agree from the first frame with tiles: the
// tile the dialog focuses for the keyboard does not look chosen while Share cannot share it.
TEST_F(PickerTest, TheSelectionsLookAndTheShareButtonAlwaysAgree) {
    // Grey pictures, read before the first load: no hue of their own along the edges.
    capturer.lists[SourceType::Screen] = {screen(0, Qt::gray), screen(1, Qt::lightGray)};
    // Keyboard focus is only drawn in the active window, so the test waits for activation.
    dialog->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return dialog->isActiveWindow(); }));  // the focus shows only there
    // For each tile, looking selected must match being the selected source, and Share must be
    // enabled exactly when some tile looks selected.
    const auto agree = [&](const char *when) {
        SCOPED_TRACE(when);
        bool anyLooksSelected = false;
        for (SourceType type : {SourceType::Screen, SourceType::Window}) {
            for (ScreenSelectThumbnail *tile : dialog->grid(type)->tiles()) {
                const bool chosen = dialog->selectedSource() && dialog->selectedSource()->id == tile->source().id;
                EXPECT_EQ(looksSelected(tile), chosen) << tile->source().name.toStdString();
                anyLooksSelected = anyLooksSelected || looksSelected(tile);
            }
        }
        EXPECT_EQ(dialog->shareButton()->isEnabled(), anyLooksSelected);
    };
    ASSERT_TRUE(waitUntil([&] { return !dialog->grid(SourceType::Screen)->tiles().isEmpty(); }));
    ASSERT_EQ(dialog->focusWidget(), dialog->grid(SourceType::Screen)->tiles().at(0));
    agree("the first frame with tiles");

    // Tab moves focus off the first tile; focus alone must not make a tile look chosen.
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
    agree("the keyboard moved on");

    ScreenSelectThumbnail *second = dialog->grid(SourceType::Screen)->tiles().at(1);
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(dialog->selectedSource());
    agree("a tile picked");
}

// Both themes are painted on every run; the pictures are written when VELMORA_SCREENSHOT_DIR is set.
TEST_F(PickerTest, LooksRightInBothThemes) {
    // Without the variable, pictures go to a temporary folder that is removed when the test ends,
    // so both themes are still painted on every run.
    QByteArray folder = qgetenv("VELMORA_SCREENSHOT_DIR");
    QTemporaryDir scratch;
    if (folder.isEmpty()) {
        folder = scratch.path().toLocal8Bit();
    }
    QDir().mkpath(QString::fromLocal8Bit(folder));
    for (const bool dark : {false, true}) {
        // The theme is applied before the dialog is built, so the dialog is created under that
        // theme.
        ThemeManager::instance().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
        ThemeManager::instance().apply();
        auto shown = std::make_unique<ScreenSelectDialog>(capturer);
        shown->show();
        ASSERT_TRUE(waitUntil([&] { return !shown->shouldShowLoadingForType(SourceType::Screen); }));
        shown->selectSource(screen(1));
        // Lets the selection and thumbnails paint before the grab.
        spin(50ms);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        shown->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/picker_screens_%1.png").arg(theme));
        shown->setCurrentTab(1);
        ASSERT_TRUE(waitUntil([&] { return !shown->shouldShowLoadingForType(SourceType::Window); }));
        spin(50ms);
        shown->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/picker_windows_%1.png").arg(theme));
    }
}

}  // namespace
