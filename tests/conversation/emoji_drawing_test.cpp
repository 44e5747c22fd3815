// How emoji are drawn in a message's surfaces: each sequence as the colour font's one picture
// of it, each picture over its own cell in either direction, and a cell as wide as its
// picture whatever markup crosses it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextLayout>
#include <QTextLine>

#include <cmath>
#include <functional>

#include "painted_emoji.h"
#include "ui/common/elided_label.h"
#include "ui/conversation/formatting/formatted_message.h"
#include "ui/conversation/long_text_viewer.h"
#include "ui/conversation/message_bubble.h"
#include "ui/emoji/emoji_cells.h"
#include "ui/emoji/emoji_font.h"
#include "ui/emoji/whole_emoji.h"
#include "ui/message_details/message_preview_text.h"

namespace {

using PaintedEmoji::Ink;

int pixelSizeOf(const QFont &font) {
    return QFontInfo(font).pixelSize();
}

QImage whiteImage(const QSize &size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

QImage rendered(QWidget &widget) {
    // Once every picture in sight is drawn: under load a first picture may take a turn's whole
    // time for pictures, and the next is left for the next turn.
    return PaintedEmoji::drawnWhole(&widget, [&] {
        QImage image = whiteImage(widget.size());
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    });
}

// A surface showing `text` alone: what it painted and the pixel size of its text.
struct Painted {
    QImage image;
    int pixelSize = 16;
};

TEST(WholeEmoji, eachSequenceIsOnePictureOnEverySurface) {
    ASSERT_FALSE(EmojiFont::family().isEmpty()) << "the colour emoji font is installed";
    const struct {
        const char *name;
        std::function<Painted(const QString &)> paint;
    } surfaces[] = {
        {"message text (bubble, \"Show more\")",
         [](const QString &text) {
             FormattedMessageLayout layout(text, Qt::black, 16, false, FormattedMessageLayout::Fold::never);
             const qreal height = layout.layout(300);
             Painted painted{whiteImage(QSize(300, int(std::ceil(height)) + 4)), 16};
             QPainter painter(&painted.image);
             layout.paint(painter, QPointF(0, 0));
             return painted;
         }},
        {"Message info",
         [](const QString &text) {
             MessagePreviewText preview(text, 16, Qt::black);
             preview.resize(300, preview.heightForWidth(300));
             return Painted{rendered(preview), 16};
         }},
        {"plain viewer",
         [](const QString &text) {
             LongTextViewer viewer(text);
             viewer.view()->setCursorWidth(0);  // the caret, blinking, is no part of the text
             viewer.show();
             QApplication::processEvents();
             QWidget *viewport = viewer.view()->viewport();
             return Painted{rendered(*viewport), pixelSizeOf(viewer.view()->font())};
         }},
        {"one-line strip",
         [](const QString &text) {
             ElidedLabel label(text);
             label.resize(300, 30);
             return Painted{rendered(label), pixelSizeOf(label.font())};
         }},
    };
    for (const auto &surface : surfaces) {
        for (const PaintedEmoji::Sequence &sequence : PaintedEmoji::sequences()) {
            const Painted painted = surface.paint(sequence.text);
            const Ink ink = PaintedEmoji::columns(painted.image, painted.image.rect(), PaintedEmoji::unlike(Qt::white));
            const qreal picture = EmojiFont::textAdvance(sequence.text, painted.pixelSize);
            EXPECT_EQ(ink.runs, 1) << surface.name << ", " << sequence.name;
            EXPECT_LE(ink.width(), picture + 2) << surface.name << ", " << sequence.name;
            EXPECT_GE(ink.width(), picture / 2) << surface.name << ", " << sequence.name;
        }
    }
}

GetChatMessagesItem messageWith(const QString &quoted, const QString &reaction) {
    GetChatMessagesItemFields f;
    f.id = MessageId::fromNumber(9);
    f.content = QStringLiteral("ok");
    f.createdAt = QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC);
    f.conversationId = 7;
    f.messageType = QStringLiteral("text");
    f.replyToMessageId = 8;
    f.replyToMessageContent = quoted;
    f.replyToSenderUserName = QStringLiteral("Ada");
    MessageReactionData data;
    data.count = 1;
    f.reactionsMap.insert(reaction, data);
    return GetChatMessagesItem(std::move(f));
}

// The bounds of the points of the bubble the painter takes for a hit of `kind`.
QRect hitArea(MessageBubblePainter &painter, const GetChatMessagesItem &message, const QRect &row,
              BubbleHit::Kind kind) {
    QRect area;
    const QRect bubble = painter.bubbleRect(message, row);
    for (int y = bubble.top(); y <= bubble.bottom(); ++y) {
        for (int x = bubble.left(); x <= bubble.right(); ++x) {
            if (painter.hitTest(message, row, QPoint(x, y)).kind == kind) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

// A reply's quote and a reaction under the bubble draw the emoji as the colour font's one
// picture too.
TEST(WholeEmoji, inAReplysQuoteAndInAReaction) {
    for (const PaintedEmoji::Sequence &sequence : PaintedEmoji::sequences()) {
        MessageBubblePainter painter;
        const GetChatMessagesItem message = messageWith(sequence.text, sequence.text);
        const QRect row(0, 0, 600, painter.rowHeight(message, 600));
        QImage image = whiteImage(row.size());
        {
            QPainter p(&image);
            painter.paint(p, message, row);
        }

        // The quote: the quoted text's line, right of the icon and under the sender's name.
        const QRect quote = hitArea(painter, message, row, BubbleHit::Kind::quote);
        ASSERT_FALSE(quote.isEmpty()) << sequence.name;
        QFont senderFont;
        senderFont.setPixelSize(14);
        senderFont.setWeight(QFont::DemiBold);
        const int textTop = quote.top() + 8 + qCeil(QFontMetricsF(senderFont).height()) + 3;
        const QRect quoted(QPoint(quote.left() + 40, textTop), QPoint(quote.right() - 3, quote.bottom() - 6));
        const QColor quoteFill = image.pixelColor(quote.right() - 3, quoted.center().y());
        const Ink inQuote = PaintedEmoji::columns(image, quoted, PaintedEmoji::unlike(quoteFill));
        EXPECT_EQ(inQuote.runs, 1) << "quote, " << sequence.name;
        EXPECT_LE(inQuote.width(), EmojiFont::textAdvance(sequence.text, 14) + 2) << "quote, " << sequence.name;

        // The reaction: the emoji, then its count at a gap after it.
        const QRect pill = hitArea(painter, message, row, BubbleHit::Kind::reaction);
        ASSERT_FALSE(pill.isEmpty()) << sequence.name;
        const qreal picture = EmojiFont::textAdvance(sequence.text, 18);
        const QRect emojiArea(QPoint(pill.left() + 6, pill.top() + 4),
                              QPoint(pill.left() + 11 + qCeil(picture) + 2, pill.bottom() - 4));
        const QColor pillFill = image.pixelColor(pill.left() + 6, pill.center().y());
        const Ink inPill = PaintedEmoji::columns(image, emojiArea, PaintedEmoji::unlike(pillFill));
        EXPECT_EQ(inPill.runs, 1) << "reaction, " << sequence.name;
        EXPECT_LE(inPill.width(), picture + 2) << "reaction, " << sequence.name;
    }
}

using PaintedEmoji::kBlue;
using PaintedEmoji::kBlueHue;
using PaintedEmoji::kYellow;
using PaintedEmoji::kYellowHue;

// On the one-line surfaces (a strip over the composer, a reply's quote, a line as the list's
// preview draws it) an emoji after Devanagari or Thai is its colour picture. Shaped by Qt in the
// script of the text before it, the colour font, which has no tables for that script, drew an
// empty box.
TEST(WholeEmoji, showInColourAfterDevanagariAndThai) {
    const struct {
        const char *name;
        std::function<QImage(const QString &)> paint;
    } surfaces[] = {
        {"one-line strip",
         [](const QString &text) {
             ElidedLabel label(text);
             label.resize(500, 30);
             return rendered(label);
         }},
        {"reply's quote",
         [](const QString &text) {
             MessageBubblePainter painter;
             const GetChatMessagesItem message = messageWith(text, QString::fromUtf8("\u2764\uFE0F"));
             const QRect row(0, 0, 700, painter.rowHeight(message, 700));
             QImage image = whiteImage(row.size());
             {
                 QPainter p(&image);
                 painter.paint(p, message, row);
             }
             return image.copy(hitArea(painter, message, row, BubbleHit::Kind::quote));
         }},
        {"preview line",
         [](const QString &text) {
             QFont font;
             font.setPixelSize(12);
             const WholeEmoji::Line line(text, font);
             QImage image = whiteImage(QSize(500, 30));
             QPainter painter(&image);
             painter.setPen(Qt::black);
             line.draw(painter, 0, 20);
             return image;
         }},
    };
    for (const QString &words : {QString::fromUtf8("नमस्ते दुनिया"), QString::fromUtf8("สวัสดีครับ")}) {
        // Right after a letter, and after a space (which takes the script of the text before it).
        const QString text = words + kYellow + QStringLiteral(" ") + words + QStringLiteral(" ") + kBlue;
        for (const auto &surface : surfaces) {
            const QImage image = surface.paint(text);
            for (const int hue : {kYellowHue, kBlueHue}) {
                const Ink ink = PaintedEmoji::columns(image, image.rect(), PaintedEmoji::ofHue(hue));
                EXPECT_EQ(ink.runs, 1) << surface.name << ", " << words.toStdString() << ", hue " << hue;
                EXPECT_GE(ink.width(), 6) << surface.name << ", " << words.toStdString() << ", hue " << hue;
            }
        }
    }
}

// Each emoji's picture lies over its own cell, in text of either direction and in lines that
// mix both: where Qt lays out the same text with the colour font's glyphs in it.
TEST(EmojiCellsInLines, eachPictureIsDrawnOverItsOwnCellInEitherDirection) {
    const QList<PaintedEmoji::Sequence> cases = PaintedEmoji::bothDirections();
    constexpr int kWidth = 600;
    QFont font;
    font.setPixelSize(16);
    for (const auto &c : cases) {
        FormattedMessageLayout layout(c.text, Qt::black, 16, false);
        layout.layout(kWidth);
        QImage image = whiteImage(QSize(kWidth, 40));
        {
            QPainter painter(&image);
            layout.paint(painter, QPointF(0, 0));
        }
        // The text as Qt lays it out with the emoji themselves in it.
        QTextLayout reference(c.text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        reference.setTextOption(option);
        reference.beginLayout();
        QTextLine line = reference.createLine();
        line.setLineWidth(kWidth);
        reference.endLayout();
        for (const auto &[emoji, hue] : {std::pair{kYellow, kYellowHue}, std::pair{kBlue, kBlueHue}}) {
            const int start = int(c.text.indexOf(emoji));
            const QList<QGlyphRun> runs = line.glyphRuns(start, int(emoji.size()));
            ASSERT_EQ(runs.size(), 1) << c.name;
            const qreal left = runs.first().boundingRect().left();
            const Ink ink = PaintedEmoji::columns(image, image.rect(), PaintedEmoji::ofHue(hue));
            EXPECT_NEAR(ink.left, left, 3) << c.name << ", hue " << hue;
            EXPECT_LE(ink.right, left + EmojiFont::textAdvance(emoji, 16) + 3) << c.name << ", hue " << hue;
        }
    }
}

// `text` with its emoji marked as cells, laid out in one line of `font`.
struct MarkedLine {
    MarkedLine(QString text, const QFont &font, QList<QTextLayout::FormatRange> formats = {}) {
        cells.mark(text, font, formats);
        layout.setText(text);
        layout.setFont(font);
        layout.setFormats(formats);
        layout.beginLayout();
        line = layout.createLine();
        line.setLineWidth(1000);
        layout.endLayout();
    }
    EmojiCells cells;
    QTextLayout layout;
    QTextLine line;
};

// A text's range that begins or ends inside an emoji (markup read around a skin tone or a
// joiner) leaves the emoji's cell as wide as its picture: as wide as with the range around it.
TEST(EmojiCellsInLines, aCellIsAsWideAsItsPictureWhateverRangeCrossesIt) {
    const QString thumb = QString::fromUtf8("\U0001F44D\U0001F3FD");
    const QString coder = QString::fromUtf8("\U0001F469\u200D\U0001F4BB");
    QTextCharFormat bold;
    bold.setFontWeight(QFont::DemiBold);
    QTextCharFormat struck;
    struck.setFontStrikeOut(true);
    const struct {
        const char *name;
        QString emoji;
        QTextCharFormat format;
        int crossingAt;  // where in the emoji the range before it ends, or the one after it starts
    } cases[] = {
        {"bold ending before a skin tone", thumb, bold, 2},
        {"struck out ending at a joiner", coder, struck, 2},
        {"bold ending after a joiner", coder, bold, 3},
    };
    QFont font;
    font.setPixelSize(16);
    const QString before = QStringLiteral("great ");
    const auto width = [&](const QString &emoji, const QList<QTextLayout::FormatRange> &ranges) {
        return MarkedLine(before + emoji + QStringLiteral(" ok"), font, ranges).line.naturalTextWidth();
    };
    for (const auto &c : cases) {
        const int start = int(before.size());
        const int end = start + int(c.emoji.size());
        const int inside = start + c.crossingAt;
        // A range ending inside the emoji, and one starting there.
        EXPECT_NEAR(width(c.emoji, {{0, inside, c.format}}), width(c.emoji, {{0, end, c.format}}), 0.5) << c.name;
        EXPECT_NEAR(width(c.emoji, {{inside, end + 3 - inside, c.format}}), width(c.emoji, {{end, 3, c.format}}), 0.5)
            << c.name;
    }
}

// A cell is as wide as its picture in text of any script. A placeholder of no script of its
// own takes the script of the text before it, and the font Qt keeps for the cell's format was
// then the one found for the first such text (a Thai one after a Thai vowel), not the one the
// cell was measured in: every cell at that size was wider than its picture from then on.
TEST(EmojiCellsInLines, aCellIsAsWideAsItsPictureInTextOfAnyScript) {
    const struct {
        const char *name;
        QString text;
    } scripts[] = {
        {"Thai", QStringLiteral("\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35")},
        {"Thai ending in a vowel", QStringLiteral("\u0E02\u0E2D\u0E07\u0E40\u0E23\u0E32")},
        {"Devanagari ending in a letter",
         QStringLiteral("\u0906\u092A\u0915\u093E \u0938\u094D\u0935\u093E\u0917\u0924")},
        {"Devanagari", QStringLiteral("\u0928\u092E\u0938\u094D\u0924\u0947")},
        {"Chinese", QStringLiteral("\u4E2D\u6587\u6D4B\u8BD5")},
        {"Hebrew", QStringLiteral("\u05E9\u05DC\u05D5\u05DD")},
        {"Arabic", QStringLiteral("\u0645\u0631\u062D\u0628\u0627")},
        {"Latin", QStringLiteral("hello")},
    };
    const QString emoji[] = {QString::fromUtf8("\U0001F44D"), QString::fromUtf8("\U0001F44D\U0001F3FD"),
                             QString::fromUtf8("\U0001F3F3\uFE0F\u200D\U0001F308"),
                             QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467")};
    // Each script at a size of its own: the font a cell is shaped in is kept per size, so the
    // first text laid out at that size decides it.
    int pixelSize = 31;
    for (const auto &script : scripts) {
        QFont font;
        font.setPixelSize(++pixelSize);
        for (const QString &one : emoji) {
            const MarkedLine marked(script.text + one + script.text, font);
            const int start = int(script.text.size());
            const qreal cell = std::abs(marked.line.cursorToX(start + int(one.size())) - marked.line.cursorToX(start));
            EXPECT_NEAR(cell, EmojiFont::textAdvance(one, pixelSize), 0.5) << script.name << " " << one.toStdString();
        }
    }
}

}  // namespace
