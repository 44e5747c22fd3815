// What the composer shows after an edit is what a field freshly showing the same text shows:
// no paragraph keeps the pixels of text that is gone, and the field keeps the height of its lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>

#include "event_loop.h"
#include "ui/chats/message_input_bar.h"

namespace {

using testing_support::drainEvents;

// The composer at the foot of a window, its caret drawn nowhere (a blink would differ).
struct ComposerOnScreen {
    ComposerOnScreen() {
        MessageInputBar::Callbacks callbacks;
        callbacks.onTyping = [](bool) -> QCoro::Task<void> { co_return; };
        auto *column = new QVBoxLayout(&window);
        column->addStretch(1);
        bar = new MessageInputBar(callbacks, &window);
        column->addWidget(bar);
        window.resize(900, 400);
        window.show();
        window.activateWindow();
        field()->setFocus();
        field()->setCursorWidth(0);
    }
    QPlainTextEdit *field() const { return bar->field(); }
    // Shows `text` with the characters [from, to) selected (the caret at `to`).
    void show(const QString &text, int from, int to) {
        bar->setText(text);
        drainEvents();
        QTextCursor cursor(field()->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        field()->setTextCursor(cursor);
        drainEvents();
    }
    // What the screen holds of the field's text area: painted since, or left from before.
    QImage onScreen() {
        drainEvents();
        QWidget *viewport = field()->viewport();
        const QRect area(viewport->mapTo(&window, QPoint()), viewport->size());
        return window.windowHandle()
            ->screen()
            ->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    QWidget window;
    MessageInputBar *bar = nullptr;
};

// The rows of pixels where two pictures of the same size differ.
int rowsDiffering(const QImage &a, const QImage &b) {
    int rows = 0;
    for (int y = 0; y < a.height(); ++y) {
        rows += std::equal(a.constScanLine(y), a.constScanLine(y) + a.bytesPerLine(), b.constScanLine(y)) ? 0 : 1;
    }
    return rows;
}

TEST(ComposerOnScreen, aLineBreakOverASelectionAcrossParagraphsShowsTheTextAsAFreshFieldDoes) {
    // The paragraphs after each break wrap, so that a wrong count of their lines shows in the
    // field's height; all of it fits the field's six lines, before and after.
    const QString text = QStringLiteral(
        "The first paragraph holds a few words.\n"
        "The second one is long enough to wrap in the field: it goes on with words, and words, and "
        "more words, until it needs a second line and a third, as a paragraph of a letter does.\n"
        "A short third.\n"
        "The fourth paragraph wraps too: a long sentence about the parcel, the invoice and the "
        "password, written out at length so that it takes more than one line of the field.");
    const auto inside = [&](const char *words) { return int(text.indexOf(QString::fromLatin1(words))); };
    const QString breakLine = QStringLiteral("\n");
    const struct {
        const char *name;
        int from;
        int to;
        QString typed;  // pasted; a line break alone: Shift+Enter
    } cases[] = {
        {"Shift+Enter, across one break", inside("few words"), inside("long enough"), breakLine},
        {"Shift+Enter, across three breaks", inside("a few"), inside("a long sentence"), breakLine},
        {"a paste ending in a line break, across one break", inside("few words"), inside("long enough"),
         QStringLiteral("XY\n")},
        {"a paste ending in a line break, across three breaks", inside("a few"), inside("a long sentence"),
         QStringLiteral("XY\n")},
        {"a paste of two lines, across two breaks", inside("few words"), inside("short third"),
         QStringLiteral("XY\nZ\n")},
    };
    const auto restoreBlink =
        qScopeGuard([flashTime = QApplication::cursorFlashTime()] { QApplication::setCursorFlashTime(flashTime); });
    QApplication::setCursorFlashTime(0);  // no blink repaints the caret's place in between
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString &typed = c.typed;
        const QString expected = QString(text).replace(c.from, c.to - c.from, typed);
        QImage edited;
        int editedHeight = 0;
        {
            ComposerOnScreen composer;
            composer.show(text, c.from, c.to);
            if (typed != breakLine) {
                QGuiApplication::clipboard()->setText(typed);
                QTest::keyClick(composer.field(), Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClick(composer.field(), Qt::Key_Return, Qt::ShiftModifier);
            }
            ASSERT_EQ(composer.bar->text(), expected);
            edited = composer.onScreen();
            editedHeight = composer.field()->height();
        }
        ComposerOnScreen fresh;
        const int caret = c.from + int(typed.size());
        fresh.show(expected, caret, caret);
        const QImage shown = fresh.onScreen();
        EXPECT_EQ(editedHeight, fresh.field()->height()) << "the field's height is not that of its lines";
        if (edited.size() != shown.size()) {
            ADD_FAILURE() << "the text area is " << edited.width() << "x" << edited.height() << ", a fresh field's "
                          << shown.width() << "x" << shown.height();
            continue;
        }
        EXPECT_EQ(rowsDiffering(edited, shown), 0) << "rows of pixels differ from a fresh field's";
    }
}

}  // namespace
