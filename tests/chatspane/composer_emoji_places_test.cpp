// Emoji in the composer: each picture (with its selection fill) over its own cell in text of
// either direction, in a chain of any number joined, and beside text an input method composes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QInputMethodEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include "painted_emoji.h"
#include "ui/chats/composer_text_field.h"
#include "ui/emoji/emoji_font.h"

namespace {

using PaintedEmoji::Ink;

struct Composer {
    explicit Composer(const QString &text) : field([](const QList<PickedFile> &) {}) {
        field.resize(700, 80);
        field.show();
        field.setPlainText(text);
        QApplication::processEvents();
    }
    QImage painted() { return PaintedEmoji::drawnWhole(field.viewport()); }
    // The left and right edges of the characters [from, to) (in one run of one direction).
    std::pair<int, int> edges(int from, int to) const {
        QTextCursor cursor(field.document());
        cursor.setPosition(from);
        const int a = field.cursorRect(cursor).left();
        cursor.setPosition(to);
        const int b = field.cursorRect(cursor).left();
        return {std::min(a, b), std::max(a, b)};
    }
    int pixelSize() const { return QFontInfo(field.font()).pixelSize(); }
    // Where the layout of the first paragraph puts its x = 0 and its first line's top.
    QPoint layoutOrigin() const {
        const QRect first = field.cursorRect(QTextCursor(field.document()));
        const QTextLine line = field.document()->firstBlock().layout()->lineAt(0);
        return {first.left() - qRound(line.cursorToX(0)), first.top()};
    }

    ComposerTextField field;
};

using PaintedEmoji::kBlue;
using PaintedEmoji::kBlueHue;
using PaintedEmoji::kYellow;
using PaintedEmoji::kYellowHue;

// Each picture over its own cell, and so is the selection's fill behind it: in a right-to-left
// paragraph the cell's start is its right edge.
TEST(ComposerEmoji, eachPictureAndItsSelectionLieOverItsOwnCellInEitherDirection) {
    const QList<PaintedEmoji::Sequence> cases = PaintedEmoji::bothDirections();
    for (const auto &c : cases) {
        Composer composer(c.text);
        const QImage image = composer.painted();
        for (const auto &[emoji, hue] : {std::pair{kYellow, kYellowHue}, std::pair{kBlue, kBlueHue}}) {
            const int start = int(c.text.indexOf(emoji));
            const auto [left, right] = composer.edges(start, start + int(emoji.size()));
            ASSERT_NEAR(right - left, EmojiFont::textAdvance(emoji, composer.pixelSize()), 2) << c.name;
            const Ink ink = PaintedEmoji::columns(image, image.rect(), PaintedEmoji::ofHue(hue));
            EXPECT_NEAR(ink.left, left, 3) << c.name << ", hue " << hue;
            EXPECT_LE(ink.right, right + 3) << c.name << ", hue " << hue;
        }

        // Only the yellow emoji selected: the selection's colour shows around its picture, over its cell.
        const int start = int(c.text.indexOf(kYellow));
        QTextCursor selection(composer.field.document());
        selection.setPosition(start);
        selection.setPosition(start + int(kYellow.size()), QTextCursor::KeepAnchor);
        composer.field.setTextCursor(selection);
        QImage selected = composer.painted();
        {
            // The blue emoji is of about the selection's colour: out of the way.
            const int blue = int(c.text.indexOf(kBlue));
            const auto [blueLeft, blueRight] = composer.edges(blue, blue + int(kBlue.size()));
            QPainter cover(&selected);
            cover.fillRect(QRect(blueLeft - 2, 0, blueRight - blueLeft + 4, selected.height()), Qt::white);
        }
        const QColor fill = composer.field.palette().color(
            composer.field.hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        const auto isFill = [&](const QColor &pixel) {
            return std::abs(pixel.red() - fill.red()) + std::abs(pixel.green() - fill.green()) +
                       std::abs(pixel.blue() - fill.blue()) <
                   30;
        };
        const auto [left, right] = composer.edges(start, start + int(kYellow.size()));
        const Ink filled = PaintedEmoji::columns(selected, selected.rect(), isFill);
        EXPECT_NEAR(filled.left, left, 3) << c.name;
        EXPECT_NEAR(filled.right, right, 3) << c.name;
    }
}

// The text font's own glyphs for some emoji are wider than their cell, and the selection draws
// them in its text colour: a selected cell that ends its line is covered to its glyphs' end,
// as one before a selected blank is, so that no mark shows past its picture.
TEST(ComposerEmoji, aSelectedCellEndingItsLineShowsNothingOfItsGlyphsPastItsPicture) {
    for (const QString &emoji :
         {QString::fromUtf8("\U0001F44D\U0001F3FD"), QString::fromUtf8("\U0001F3F3\uFE0F\u200D\U0001F308")}) {
        Composer composer(QStringLiteral("ok ") + emoji + QStringLiteral("\nok"));
        QFont font = composer.field.font();
        font.setPixelSize(15);  // the composer's, where the thumb's glyphs stick out
        composer.field.setFont(font);
        composer.field.selectAll();
        const QImage selected = composer.painted();
        const int right = composer.edges(3, 3 + int(emoji.size())).second;
        const QRect line = composer.field.cursorRect(QTextCursor(composer.field.document()));
        const QColor fill = composer.field.palette().color(
            composer.field.hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
        const auto lightness = [](const QColor &c) { return c.red() + c.green() + c.blue(); };
        // The marks are of the selection's text colour, lighter than its fill, from the
        // picture's last column (a picture may be narrower than its cell) on.
        int marks = 0;
        for (int x = right - 1; x < right + line.height() / 4; ++x) {
            for (int y = line.top(); y <= line.bottom(); ++y) {
                marks += lightness(selected.pixelColor(x, y)) > lightness(fill) + 60;
            }
        }
        EXPECT_EQ(marks, 0) << qPrintable(emoji);
    }
}

const QString kThumb = QString::fromUtf8("\U0001F44D");

QString joinedThumbs(int count) {
    return (kThumb + QChar(0x200D)).repeated(count - 1) + kThumb;
}

// How many of `count` slots of equal width in `area` hold some of the thumbs' yellow.
int slotsWithThumbs(const QImage &image, const QRect &area, int count) {
    int filled = 0;
    for (int i = 0; i < count; ++i) {
        const int left = area.left() + area.width() * i / count;
        const int right = area.left() + area.width() * (i + 1) / count;
        const QRect slot(left + (right - left) / 4, area.top(), std::max(1, (right - left) / 2), area.height());
        filled += PaintedEmoji::columns(image, slot, PaintedEmoji::ofHue(kYellowHue)).runs > 0;
    }
    return filled;
}

// A chain of pictographs joined past the longest emoji is one character to the caret, drawn a
// picture each: each over its own cell, and the text after the chain where it is.
TEST(ComposerEmoji, eachPictureOfAChainJoinedPastTheLongestEmojiLiesOverItsOwnCell) {
    for (const auto &[before, after] : {std::pair{QStringLiteral("ab "), QStringLiteral(" end")},
                                        std::pair{QString::fromUtf8("שלום "), QString::fromUtf8(" סוף")}}) {
        for (int count = 2; count <= 20; ++count) {
            const QString chain = joinedThumbs(count);
            Composer composer(before + chain + after);
            const QImage image = composer.painted();
            const int start = int(before.size());
            const auto [left, right] = composer.edges(start, start + int(chain.size()));
            const QRect line = composer.field.cursorRect(QTextCursor(composer.field.document()));
            const QRect area(QPoint(left, line.top()), QPoint(right - 1, line.bottom()));
            EXPECT_EQ(slotsWithThumbs(image, area, count), count) << qPrintable(before) << count << " thumbs";
            const Ink ink = PaintedEmoji::columns(image, image.rect(), PaintedEmoji::ofHue(kYellowHue));
            EXPECT_NEAR(ink.left, left, 3) << qPrintable(before) << count << " thumbs";
            EXPECT_LE(ink.right, right + 3) << qPrintable(before) << count << " thumbs: none over the text beside";
        }
    }
}

// A chain of 12,000 wraps between its pictures to the field's width, and each line in sight
// shows its thumbs from its start to its end.
TEST(ComposerEmoji, aChainOfThousandsJoinedShowsAThumbInEachCellOfEveryLine) {
    Composer composer(joinedThumbs(12'000));
    const QImage image = composer.painted();
    const QTextLayout *layout = composer.field.document()->firstBlock().layout();
    ASSERT_GT(layout->lineCount(), 2);
    const QPoint origin = composer.layoutOrigin();
    const qreal cell = EmojiFont::textAdvance(kThumb + QChar(0x200D), composer.pixelSize());
    int linesSeen = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QRectF inLayout = layout->lineAt(i).naturalTextRect();
        const QRect area = inLayout.translated(origin).toRect();
        if (area.bottom() >= image.height()) {
            break;
        }
        EXPECT_LT(area.right(), image.width()) << "line " << i << " runs out of sight";
        const int cells = int(inLayout.width() / cell);
        EXPECT_EQ(slotsWithThumbs(image, QRect(area.left(), area.top(), qRound(cells * cell), area.height()), cells),
                  cells)
            << "line " << i;
        ++linesSeen;
    }
    EXPECT_GE(linesSeen, 2);
}

// Text an input method composes keeps its own look whatever ends before it: an emoji's cell is
// transparent. An emoji after it stays over its cell.
TEST(ComposerEmoji, textBeingComposedShowsAfterAnEmojiALetterOrABlank) {
    struct Case {
        const char *name;
        QString before;
        QString after;
    };
    const QList<Case> cases{
        {"after an emoji", QStringLiteral("ab ") + kYellow, QString()},
        {"between two emoji", QStringLiteral("ab ") + kYellow, kYellow + QStringLiteral(" x")},
        {"after a letter", QStringLiteral("ab"), QString()},
        {"after a blank", QStringLiteral("ab "), QString()},
    };
    const QString composed = QString::fromUtf8("漢字漢字");
    for (const Case &c : cases) {
        Composer composer(c.before + c.after);
        QTextCursor cursor(composer.field.document());
        cursor.setPosition(int(c.before.size()));
        composer.field.setTextCursor(cursor);
        QTextCharFormat underlined;  // as input methods mark what they compose
        underlined.setFontUnderline(true);
        QInputMethodEvent composing(composed, {{QInputMethodEvent::TextFormat, 0, int(composed.size()), underlined}});
        QApplication::sendEvent(&composer.field, &composing);
        // Over white: the field's own background may be transparent.
        QImage image(composer.field.viewport()->size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter(&image).drawImage(0, 0, composer.painted());

        const QTextLine line = composer.field.document()->firstBlock().layout()->lineAt(0);
        const QPoint origin = composer.layoutOrigin();
        const auto area = [&](int from, int to) {  // layout positions, the composed text among them
            return QRect(QPoint(origin.x() + qRound(line.cursorToX(from)), origin.y()),
                         QPoint(origin.x() + qRound(line.cursorToX(to)) - 1, origin.y() + qRound(line.height()) - 1));
        };
        const QRect text = area(int(c.before.size()), int(c.before.size() + composed.size()));
        const Ink ink = PaintedEmoji::columns(image, text, PaintedEmoji::unlike(Qt::white));
        EXPECT_GE(ink.width(), text.width() * 3 / 4) << c.name;
        if (!c.after.isEmpty()) {
            const int after = int(c.before.size() + composed.size());
            const Ink emoji = PaintedEmoji::columns(image, image.rect().adjusted(text.right() + 1, 0, 0, 0),
                                                    PaintedEmoji::ofHue(kYellowHue));
            EXPECT_NEAR(emoji.left, area(after, after + int(kYellow.size())).left(), 3) << c.name;
        }
    }
}

}  // namespace
