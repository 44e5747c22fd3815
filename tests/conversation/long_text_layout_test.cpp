// Long texts laid out in pieces and folded: where they are cut, how their lines wrap, their
// emoji cells, and where "Show more" opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <QtMath>

#include <algorithm>
#include <functional>

#include "event_loop.h"
#include "localization/localizations.h"
#include "themes/bubble_colors.h"
#include "ui/conversation/formatted_text_viewer.h"
#include "ui/conversation/formatting/formatted_block.h"
#include "ui/conversation/formatting/formatted_message.h"
#include "ui/conversation/formatting/message_fold.h"
#include "ui/conversation/long_text_viewer.h"
#include "ui/emoji/emoji_cells.h"
#include "ui/emoji/emoji_font.h"
#include "utils/graphemes.h"
#include "utils/long_words.h"
#include "whole_paragraph.h"

namespace {

using Layout = FormattedMessageLayout;

// Whether `position` starts a user-perceived character of `text`, read from its start.
bool startsCharacter(const QString &text, qsizetype position) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(position);
    return finder.isAtBoundary();
}

struct ClusterCase {
    const char *name;
    QString lead;     // what comes before the run (shifts where the run's clusters start)
    QString cluster;  // one user-perceived character, repeated
};

const ClusterCase kClusters[] = {
    {"flags", QStringLiteral("ab"), QString::fromUtf8("\U0001F1E9\U0001F1EA")},
    {"flagsAfterOne", QStringLiteral("a"), QString::fromUtf8("\U0001F1EB\U0001F1F7")},
    {"family", QStringLiteral("ab"), QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466")},
    {"skinTone", QStringLiteral("abc"), QString::fromUtf8("\U0001F44D\U0001F3FD")},
    {"keycap", QStringLiteral("a"), QString::fromUtf8("1\uFE0F\u20E3")},
};

void PrintTo(const ClusterCase &c, std::ostream *out) {
    *out << c.name;
}

class Clusters : public ::testing::TestWithParam<ClusterCase> {};

// A run of flags, joined emoji, skin tones or keycaps is never cut inside one: not where a
// long paragraph is cut into pieces, nor where a long text is folded, nor where the plain
// viewer cuts it or breaks its long lines.
TEST_P(Clusters, areNeverCutByPiecesOrTheFold) {
    const ClusterCase &c = GetParam();
    const QString text = c.lead + c.cluster.repeated(3 * FormattedBlock::kPieceCharacters / int(c.cluster.size()));
    Layout layout(text, Qt::black, 16, false, Layout::Fold::never);
    const QList<Layout::BlockInfo> blocks = layout.blockInfo();
    ASSERT_EQ(blocks.size(), 1);
    ASSERT_GE(blocks[0].pieceStarts.size(), 3);
    for (const int start : blocks[0].pieceStarts) {
        EXPECT_TRUE(startsCharacter(blocks[0].text, start)) << "a piece starts at " << start;
    }

    for (const qsizetype limit : {101, 1001, 4097}) {
        const MessageFold::Folded folded = MessageFold::fold(text, limit);
        ASSERT_TRUE(folded.folded);
        EXPECT_TRUE(startsCharacter(text, folded.shownLength)) << "folded at " << folded.shownLength;
    }
    // The plain viewer's pieces, and the breaks it puts into lines too long to show.
    const QString plain = c.lead + c.cluster.repeated(3 * LongTextViewer::kPieceCharacters / int(c.cluster.size()));
    qsizetype next = 0;
    const QString shown = LongTextViewer::piece(plain, 0, next);
    EXPECT_LT(next, plain.size());
    EXPECT_TRUE(startsCharacter(plain, next)) << "the next piece starts at " << next;
    qsizetype breaks = 0;
    for (qsizetype at = shown.indexOf(u'\n'); at >= 0; at = shown.indexOf(u'\n', at + 1), ++breaks) {
        EXPECT_TRUE(startsCharacter(plain, at - breaks)) << "a line is broken at " << at - breaks;
    }
    EXPECT_GT(breaks, 0);
    EXPECT_EQ(QString(shown).remove(u'\n'), plain.left(next));

    for (qsizetype position = text.size() - 40; position < text.size(); ++position) {
        const qsizetype start = Graphemes::startAtOrBefore(text, position);
        EXPECT_TRUE(startsCharacter(text, start)) << position << " gave " << start;
        EXPECT_LE(start, position);
    }
}

INSTANTIATE_TEST_SUITE_P(LongTexts, Clusters, ::testing::ValuesIn(kClusters),
                         [](const auto &param) { return std::string(param.param.name); });

// Runs of `run` repeated to at least `length` characters, each `sizes` long in turn and
// followed by a blank. (Emoji are joined to letters, U+2060: a line of emoji cells alone is
// lower than a line of text, and the heights compared would differ by that where a piece's
// first line holds only a cell.)
QString runsApart(const QString &run, std::initializer_list<int> sizes, int length) {
    QString text;
    for (int i = 0; text.size() < length; ++i) {
        text += run.repeated(*(sizes.begin() + i % sizes.size())) + u' ';
    }
    return text;
}

// Where a paragraph longer than a piece is cut, the next piece goes on in the same line:
// the paragraph has the lines it has laid out whole, none ending early at a cut, whether the
// text after the cut may end a line only at a blank or between its characters too (Chinese,
// kana, emoji, Thai by its words). A word too long to wrap breaks anywhere, and the words
// around it at word boundaries.
TEST(FormattedPieces, aLongParagraphWrapsAsIfLaidOutWhole) {
    QFont font;
    font.setPixelSize(16);
    const QString words = QStringLiteral("word ").repeated(1000);
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"words", QStringLiteral("word ").repeated(6000)},
        {"words of several lengths", QStringLiteral("a bb ccc dddd eeeee ffffff ").repeated(1200)},
        {"one long word", QString(20000, u'x')},
        {"a long word among words", words + QString(3000, u'x') + u' ' + words + words},
        {"a word longer than a piece among words", words + QString(5000, u'x') + u' ' + words + words},
        {"two long words", words + QString(1500, u'x') + u' ' + words + QString(2500, u'y') + u' ' + words},
        {"Chinese", runsApart(QString(QChar(0x4E00)), {37, 23, 51}, 16000)},
        {"kana", runsApart(QString::fromUtf8("ひらがなカタカナ"), {5, 3, 7}, 16000)},
        {"emoji", runsApart(QString::fromUtf8("\U0001F600\u2060ab"), {13, 9, 17}, 16000)},
        {"emoji with skin tones", runsApart(QString::fromUtf8("\U0001F44D\U0001F3FD\u2060a"), {13, 21}, 16000)},
        {"Thai", runsApart(QString::fromUtf8("ภาษาไทยเขียนโดยไม่มีช่องว่าง"), {3, 2, 5}, 16000)},
    };
    for (const auto &c : cases) {
        for (const qreal width : {400.0, 333.0, 700.0, 251.0}) {
            Layout pieces(c.text, Qt::black, 16, false, Layout::Fold::never);
            ASSERT_GT(pieces.blockInfo()[0].pieces, 3) << c.name;
            EXPECT_NEAR(pieces.layout(width), WholeParagraph::of(c.text, font, width).height, 0.5)
                << c.name << " at " << width;
        }
    }
}

// A paragraph laid out line by line around its long words has the lines Qt gives it laid out
// whole at word boundaries: the long word broken anywhere, the words around it not, and a
// text that breaks between its words without blanks (Thai, Chinese) is no long word.
TEST(LongWordLines, breakOnlyTheLongWordsAnywhere) {
    QFont font;
    font.setPixelSize(16);
    const QString words = QStringLiteral("some ordinary words, ").repeated(20);
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"between words", words + QString(3000, u'x') + u' ' + words},
        {"first", QString(3000, u'x') + u' ' + words},
        {"last", words + QString(3000, u'x')},
        {"two", words + QString(1200, u'x') + u' ' + words + QString(2000, u'y') + QStringLiteral("\u2028") + words},
        {"after a no-break space", words + QStringLiteral("\u00A0") + QString(2000, u'x') + u' ' + words},
        {"letters, digits and symbols", words + QStringLiteral("`a#b&c*d<e=f>g@h^i_j~k1").repeated(100) + u' ' + words},
        {"Thai without blanks", words + QString::fromUtf8("ภาษาไทยเขียนโดยไม่มีช่องว่าง").repeated(60) + u' ' + words},
        {"Chinese without blanks", words + QString(2000, QChar(0x4E00)) + u' ' + words},
    };
    const auto lineStarts = [](QTextLayout &layout, const std::function<void(QTextLine &)> &layOut) {
        QList<int> starts;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            layOut(line);
            starts.append(line.textStart());
        }
        layout.endLayout();
        return starts;
    };
    for (const auto &c : cases) {
        for (const qreal width : {333.0, 97.0}) {
            QTextLayout whole(c.text, font);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            whole.setTextOption(option);
            QTextLayout byLines(c.text, font);
            byLines.setTextOption(option);
            const LongWords::Stretches stretches(c.text);
            const QList<int> expected = lineStarts(whole, [&](QTextLine &line) { line.setLineWidth(width); });
            EXPECT_EQ(lineStarts(byLines, [&](QTextLine &line) { stretches.layOutLine(byLines, line, width); }),
                      expected)
                << c.name << " at " << width;
        }
    }
}

// An emoji cell is one character to the line breaker: a line never ends inside one, so
// its picture is never drawn past the text's width.
TEST(EmojiCellsInLines, neverBreakInsideAnEmoji) {
    QFont font;
    font.setPixelSize(16);
    const QStringList emoji{QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"),
                            QString::fromUtf8("\U0001F44D\U0001F3FD"), QString::fromUtf8("\U0001F1E9\U0001F1EA"),
                            QString::fromUtf8("1\uFE0F\u20E3")};
    for (const QString &one : emoji) {
        // Words of every length before it, apart or joined to it (a word too long for the
        // line is broken anywhere), bring it to every place along the line's end.
        for (int letters = 1; letters < 80; ++letters) {
            const QString text = QStringLiteral("ab ").repeated(10) + QString(letters, u'x') +
                                 (letters % 2 ? QStringLiteral(" ") : QString()) + one + one;
            QString shown = text;
            QList<QTextLayout::FormatRange> formats;
            EmojiCells cells;
            cells.mark(shown, font, formats);
            QTextLayout layout(shown, font);
            QTextOption wrap;
            wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(wrap);
            layout.setFormats(formats);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(200);
            }
            layout.endLayout();
            for (int i = 1; i < layout.lineCount(); ++i) {
                const int start = layout.lineAt(i).textStart();
                for (const auto &[from, to] : EmojiFont::emojiClusters(text)) {
                    EXPECT_FALSE(start > from && start < to)
                        << "a line starts inside " << one.size() << " code units after " << letters << " letters";
                }
            }
        }
    }
}

// An emoji's width comes from shaping with the colour font's tables, not from its decoded
// bitmap: the same width its picture is drawn at, for single emoji and sequences alike.
TEST(EmojiWidths, areTheWidthsTheColourFontLaysOutAt) {
    const QStringList emoji{
        QString::fromUtf8("\U0001F600"),
        QString::fromUtf8("\U0001F44D\U0001F3FD"),
        QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"),
        QString::fromUtf8("\U0001F1E9\U0001F1EA"),
        QString::fromUtf8("1\uFE0F\u20E3"),
        QString::fromUtf8("\u2764\uFE0F"),
        QString::fromUtf8("\U0001F300\U0001F3FB"),  // no such sequence: two pictures side by side
        QString::fromUtf8("\U0001F1E6\U0001F1E6"),  // no such flag: two letters
    };
    for (const int pixelSize : {13, 16, 22}) {
        for (const QString &one : emoji) {
            EXPECT_NEAR(EmojiFont::textAdvance(one, pixelSize),
                        QFontMetricsF(EmojiFont::fontFor(one, pixelSize)).horizontalAdvance(one), 0.5)
                << one.toStdString() << " at " << pixelSize;
        }
    }
    // A keycap and sequences joined across a variation selector are one picture each, not a
    // digit beside a frame or a white flag beside a rainbow.
    const qreal one = EmojiFont::textAdvance(emoji.first(), 16);
    for (const QString &joined :
         {QString::fromUtf8("1\uFE0F\u20E3"), QString::fromUtf8("#\uFE0F\u20E3"),
          QString::fromUtf8("\U0001F3F3\uFE0F\u200D\U0001F308"), QString::fromUtf8("\u2764\uFE0F\u200D\U0001F525")}) {
        EXPECT_NEAR(EmojiFont::textAdvance(joined, 16), one, 0.5) << joined.toStdString();
    }
}

// How many columns of `image` in [left, right) hold a pixel that `isLine` takes for the line.
int columnsWithLine(const QImage &image, int left, int right, const std::function<bool(const QColor &)> &isLine) {
    int columns = 0;
    for (int x = left; x < right; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (isLine(image.pixelColor(x, y))) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

// A link's underline and struck-out text's line go on under and through the emoji in them.
TEST(EmojiCellsInLines, keepTheUnderlineOfALinkAndTheLineOfStruckOutText) {
    const QString yellow = QString::fromUtf8("\U0001F7E1");  // none of it is blue or dark
    const auto blue = [](const QColor &c) { return c.blue() - c.red() > 60; };
    const auto dark = [](const QColor &c) { return c.red() + c.green() + c.blue() < 330; };
    const struct {
        const char *name;
        QString text;
        QString before;  // the text before the emoji as shown
        std::function<bool(const QColor &)> isLine;
    } cases[] = {
        {"link", QStringLiteral("https://x.test/") + yellow.repeated(5), QStringLiteral("https://x.test/"), blue},
        {"strike", QStringLiteral("~x ") + yellow.repeated(5) + QStringLiteral(" y~"), QStringLiteral("x "), dark},
    };
    QFont font;
    font.setPixelSize(16);
    for (const auto &c : cases) {
        Layout layout(c.text, bubbleColors(false).text, 16, false);
        layout.layout(600);
        QImage image(600, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        layout.paint(painter, QPointF(0, 0));
        painter.end();
        const int left = qCeil(QFontMetricsF(font).horizontalAdvance(c.before)) + 2;
        const int right = int(left + 5 * EmojiFont::textAdvance(yellow, 16)) - 4;
        EXPECT_GE(columnsWithLine(image, left, right, c.isLine), (right - left) * 9 / 10) << c.name;
    }
}

// Emphasis markers inside a code block open nothing: code full of pointers folds no
// earlier than its size asks, while the same lines as text still fold by their marks.
TEST(FoldMarks, emphasisMarkersInsideCodeDoNotCount) {
    const QString code = QStringLiteral("f(*a, *b, **c) or _x_ ~y~\n").repeated(400);
    EXPECT_FALSE(MessageFold::fold(QStringLiteral("```cpp\n") + code + QStringLiteral("```")).folded);
    EXPECT_TRUE(MessageFold::fold(code).folded);
    // Backticks and emoji inside code still count: each costs a format or a cell there.
    EXPECT_TRUE(
        MessageFold::fold(QStringLiteral("```\n") + QStringLiteral("`x` ").repeated(1200) + QStringLiteral("\n```"))
            .folded);
}

// "Show more" of a text that starts with a code block opens at the block's top, its border
// and language header in sight.
TEST(FormattedViewer, opensAtTheTopOfATextThatStartsWithACodeBlock) {
    for (const QString &language : {QStringLiteral("python"), QString()}) {
        const QString text = QStringLiteral("```") + language + QStringLiteral("\n") +
                             QStringLiteral("print(1)\n").repeated(3000) + QStringLiteral("```\nThe end.");
        FormattedTextViewer viewer(text, false);
        viewer.resize(760, 640);
        viewer.show();
        QApplication::processEvents();
        EXPECT_EQ(viewer.view()->verticalScrollBar()->value(), 0) << language.toStdString();
        EXPECT_GT(viewer.view()->verticalScrollBar()->maximum(), 0);
    }
}

}  // namespace

namespace {

// Both "Show more" viewers take the keys when they open and scroll as a text viewer does.
// The formatted one jumps to the end before the text above it is laid out, and the end
// stays in sight while the rest is.
TEST(TextViewers, scrollFromTheKeyboardAsSoonAsTheyOpen) {
    const QString text = QStringLiteral("A line of a long answer, *with* some `code` in it.\n").repeated(6000);
    FormattedTextViewer formatted(text, false);
    LongTextViewer plain(text);
    struct Viewer {
        const char *name;
        QDialog *dialog;
        QAbstractScrollArea *view;
        std::function<bool()> complete;  // all of the text is in
        int endSlack;                    // the plain one scrolls by lines: its caret's line ends the view
    };
    const Viewer viewers[] = {
        {"formatted", &formatted, formatted.view(), [&] { return formatted.view()->isLaidOut(); }, 0},
        {"plain", &plain, plain.view(), [&] { return plain.isComplete(); }, 1},
    };
    for (const Viewer &v : viewers) {
        SCOPED_TRACE(v.name);
        v.dialog->resize(760, 640);
        v.dialog->show();
        v.dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(v.dialog));
        QWidget *keys = QApplication::focusWidget();
        ASSERT_NE(keys, nullptr);
        EXPECT_TRUE(keys == v.view || v.view->isAncestorOf(keys))
            << "the keys went to " << keys->metaObject()->className();
        QScrollBar *bar = v.view->verticalScrollBar();
        const auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
        };

        press(Qt::Key_End, Qt::ControlModifier);
        EXPECT_GT(bar->value(), 0);
        EXPECT_GE(bar->value(), bar->maximum() - v.endSlack);
        ASSERT_TRUE(testing_support::waitUntil(v.complete, std::chrono::seconds(60)));
        press(Qt::Key_End, Qt::ControlModifier);  // the plain one had the end of what had come in
        EXPECT_GE(bar->value(), bar->maximum() - v.endSlack) << "the end stays in sight while the rest is laid out";
        press(Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(bar->value(), 0);
        press(Qt::Key_PageDown);
        const int page = bar->value();
        EXPECT_GT(page, bar->pageStep() / 2);
        press(Qt::Key_PageDown);
        EXPECT_GT(bar->value(), page);
        press(Qt::Key_PageUp);
        press(Qt::Key_PageUp);
        EXPECT_EQ(bar->value(), 0);
        if (v.dialog != &formatted) {
            continue;  // the plain one's caret moves with these keys, as in any text field
        }
        press(Qt::Key_End);
        EXPECT_EQ(bar->value(), bar->maximum());
        press(Qt::Key_Home);
        EXPECT_EQ(bar->value(), 0);
        press(Qt::Key_Down);
        EXPECT_GT(bar->value(), 0);
        EXPECT_LT(bar->value(), 40) << "a line, not more";
        press(Qt::Key_Up);
        EXPECT_EQ(bar->value(), 0);
    }
}

// Both viewers of a long text name their Close button in the interface's language, as
// every other text is, not in Qt's own English.
TEST(TextViewers, nameTheirCloseButtonThroughTheInterfaceLanguage) {
    const QString text = QStringLiteral("A long text.");
    FormattedTextViewer formatted(text, false);
    LongTextViewer plain(text);
    for (QDialog *viewer : {static_cast<QDialog *>(&formatted), static_cast<QDialog *>(&plain)}) {
        auto *buttons = viewer->findChild<QDialogButtonBox *>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Close)->text(), t(viewer, QStringLiteral("close")));
    }
}

}  // namespace
