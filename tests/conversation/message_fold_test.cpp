// Long messages: what a bubble shows of them, and the viewers of the whole text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>

#include "event_loop.h"
#include "ui/conversation/formatted_text_viewer.h"
#include "ui/conversation/formatting/formatted_message.h"
#include "ui/conversation/formatting/message_fold.h"
#include "ui/conversation/long_text_viewer.h"
#include "whole_paragraph.h"

namespace {

using MessageMarkup::Segment;

QString lines(int count, const QString &word = QStringLiteral("line")) {
    QString text;
    for (int i = 1; i <= count; ++i) {
        text += word + QStringLiteral(" %1\n").arg(i);
    }
    // Drops the last newline so count lines hold count - 1 newlines, the same measure the fold's
    // line limit is checked by below; with count 0 the text stays empty.
    text.chop(1);
    return text;
}

// The shown text of a fold whose segments are all text.
QString shownText(const MessageFold::Folded &folded) {
    // Joins the fold's segments, failing the current check for any code segment but still
    // appending its text so the comparisons after it see everything shown.
    QString text;
    for (const Segment &segment : folded.segments) {
        EXPECT_EQ(segment.kind, Segment::Kind::text);
        text += segment.text;
    }
    return text;
}

// One row of the Fold suite: the text folded with the default limits, whether it must fold, and
// how the shown part must begin and end.
struct FoldCase {
    const char *name;
    QString text;
    bool folded;
    QString shownStart;  // what the shown part begins with
    QString shownEnd;    // and ends with
};

class Fold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(Fold, showsTheStartOfALongTextWithinTheLimits) {
    const FoldCase &c = GetParam();
    const MessageFold::Folded result = MessageFold::fold(c.text);
    const QString shown = shownText(result);
    EXPECT_EQ(result.folded, c.folded);
    // The + 1 leaves room for the ellipsis appended where the text is cut, so a cut exactly at the
    // limit still passes.
    EXPECT_LE(shown.size(), MessageFold::kMaxCharacters + 1);
    EXPECT_LE(shown.count(u'\n'), MessageFold::kMaxLines - 1);
    // Counts every position isFormatMark accepts in what is shown, so the bound on format marks is
    // checked on the shown part, not on the whole text.
    int marks = 0;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        marks += MessageFold::isFormatMark(shown, i) ? 1 : 0;
    }
    EXPECT_LE(marks, MessageFold::kMaxFormatMarks);
    EXPECT_TRUE(shown.startsWith(c.shownStart)) << shown.left(40).toStdString();
    EXPECT_TRUE(shown.endsWith(c.shownEnd)) << shown.right(40).toStdString();
}

// Puts a surrogate pair at kMaxCharacters - 1 and kMaxCharacters, so a cut at the character limit
// would split it; the expected end "x…" means the cut falls before the emoji.
QString surrogateAtTheLimit() {
    QString text(MessageFold::kMaxCharacters - 1, u'x');
    return text + QStringLiteral("\U0001F600") + QString(100, u'y');
}

// ShortTextOfManyInlineSpans is 2000 × 15 = 30000 characters with 4000 backticks and no newline.
// UnderscoresInsideWordsAreNoMarks shows 32000 characters whole, so the fold at 30000 characters
// must come from the backticks, not from size.
INSTANTIATE_TEST_SUITE_P(
    LongMessages, Fold,
    ::testing::Values(FoldCase{"ShortTextWhole", QStringLiteral("Hello *there*"), false, QStringLiteral("Hello"),
                               QStringLiteral("*there*")},
                      FoldCase{"AllowedLinesWhole", lines(MessageFold::kMaxLines), false, QStringLiteral("line 1\n"),
                               QStringLiteral("line %1").arg(MessageFold::kMaxLines)},
                      FoldCase{"ManyLinesCutAfterTheLastAllowed", lines(100000), true, QStringLiteral("line 1\n"),
                               QStringLiteral("line %1\u2026").arg(MessageFold::kMaxLines)},
                      FoldCase{"OneHugeLineCutAtASpace", QStringLiteral("word ").repeated(1000000), true,
                               QStringLiteral("word"), QStringLiteral("word\u2026")},
                      FoldCase{"DenseInlineCode", QStringLiteral("`a").repeated(32768), true, QStringLiteral("`a`a"),
                               QStringLiteral("\u2026")},
                      FoldCase{"SomeInlineCodeWhole", QStringLiteral("run `make` now ").repeated(200), false,
                               QStringLiteral("run `make`"), QStringLiteral("now ")},
                      FoldCase{"ShortTextOfManyInlineSpans", QStringLiteral("run `make` now ").repeated(2000), true,
                               QStringLiteral("run `make`"), QStringLiteral(" run\u2026")},
                      FoldCase{"DenseEmoji", QString::fromUtf8("\U0001F44D").repeated(32768), true,
                               QString::fromUtf8("\U0001F44D\U0001F44D"), QStringLiteral("\u2026")},
                      FoldCase{"EmojiJoinedInInlineCode",
                               QString::fromUtf8("`\U0001F44D\u200D\U0001F44D ").repeated(10000), true,
                               QString::fromUtf8("`\U0001F44D"), QStringLiteral("\u2026")},
                      FoldCase{"ManyMarkersThatMayOpen", QStringLiteral("*a*  _b_  ").repeated(3000), true,
                               QStringLiteral("*a*  _b_"), QStringLiteral("\u2026")},
                      FoldCase{"SomeEmojiWhole", QString::fromUtf8("ok \U0001F44D ").repeated(300), false,
                               QString::fromUtf8("ok \U0001F44D"), QString::fromUtf8("\U0001F44D ")},
                      FoldCase{"UnderscoresInsideWordsAreNoMarks", QStringLiteral("snake_case_name ").repeated(2000),
                               false, QStringLiteral("snake_case_name"), QStringLiteral("name ")},
                      FoldCase{"NoHalfCharacterAtTheCut", surrogateAtTheLimit(), true, QStringLiteral("xxx"),
                               QStringLiteral("x\u2026")}),
    [](const ::testing::TestParamInfo<FoldCase> &row) { return std::string(row.param.name); });

// "`a" 200000 times makes every other character a backtick, so the bubble folds and lays out only
// its start with a "Show more" line under it.
TEST(FoldedLayout, aHugeMessageLaysOutOnlyItsStartWithAShowMoreLine) {
    const QString huge = QStringLiteral("`a").repeated(200000) + QStringLiteral(" and the end");
    FormattedMessageLayout layout(huge, Qt::black, 16, false);
    ASSERT_TRUE(layout.isFolded());
    const qreal height = layout.layout(400);
    // Twice the text, the same start: the same height.
    FormattedMessageLayout twice(huge + huge, Qt::black, 16, false);
    // Doubling the text leaves the shown start unchanged, so the heights must match exactly, not
    // just nearly: nothing past the fold is laid out.
    EXPECT_EQ(twice.layout(400), height);
    // The "Show more" line is the last one: a point 4 px above the bottom hits it, and one 4 px
    // below the top does not.
    EXPECT_TRUE(layout.showMoreAt(QPointF(10, height - 4)));
    EXPECT_FALSE(layout.showMoreAt(QPointF(10, 4)));

    FormattedMessageLayout whole(QStringLiteral("short"), Qt::black, 16, false);
    whole.layout(400);
    EXPECT_FALSE(whole.isFolded());
    // An unfolded text has no "Show more" line, even where one would sit.
    EXPECT_FALSE(whole.showMoreAt(QPointF(10, whole.height() - 4)));
}

// Sixty lines of code whose comments look like markup.
QString sixtyLinesOfCode() {
    // Each comment holds every markup sign the formatter knows, so any markup parsed inside the
    // block would change its text.
    QString code;
    for (int i = 1; i <= 60; ++i) {
        code +=
            QStringLiteral("total_%1 = add(*values) # *bold* _italic_ ~struck~ `inline` see http://x.test\n").arg(i);
    }
    // No trailing newline, so the code equals the block's text exactly as the layout reports it.
    code.chop(1);
    return code;
}

// 19 lines, a fenced block of 60, 19 lines: a 100-line answer.
QString longCodeAnswer() {
    // Newlines: 18 in the intro, 2 around the opening fence, 59 in the code, 2 around the closing
    // fence and 18 in the outro, 99 in all, as asserted below.
    return lines(19, QStringLiteral("intro *note*")) + QStringLiteral("\n```python\n") + sixtyLinesOfCode() +
           QStringLiteral("\n```\n") + lines(19, QStringLiteral("outro"));
}

// Keeps only the blocks the layout marks as code, in their order.
QList<FormattedMessageLayout::BlockInfo> codeBlocks(const FormattedMessageLayout &layout) {
    QList<FormattedMessageLayout::BlockInfo> code;
    for (const FormattedMessageLayout::BlockInfo &block : layout.blockInfo()) {
        if (block.isCode) {
            code.append(block);
        }
    }
    return code;
}

TEST(LongCode, aSixtyLineBlockInAHundredLineAnswerIsOneCodeBlockWithItsHeaderAndNoMarkup) {
    const QString answer = longCodeAnswer();
    ASSERT_EQ(answer.count(u'\n'), 99);
    FormattedMessageLayout layout(answer, Qt::black, 16, false);
    EXPECT_FALSE(layout.isFolded()) << "an ordinary answer is shown whole";
    const QList<FormattedMessageLayout::BlockInfo> code = codeBlocks(layout);
    ASSERT_EQ(code.size(), 1);
    EXPECT_EQ(code[0].language, QStringLiteral("python"));
    EXPECT_EQ(code[0].text, sixtyLinesOfCode()) << "every marker inside the code stays as typed";
    for (const FormattedMessageLayout::BlockInfo &block : layout.blockInfo()) {
        EXPECT_FALSE(block.text.contains(QStringLiteral("```"))) << "no fence is shown as text";
        // The fence lines and the newlines next to them belong to neither the code block nor the
        // text around it.
        EXPECT_FALSE(block.text.startsWith(u'\n') || block.text.endsWith(u'\n')) << "no blank line beside the block";
    }

    // Painted: the language header strip is there.
    const qreal height = layout.layout(700);
    QImage image(720, int(height) + 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    layout.paint(painter, QPointF(10, 10));
    painter.end();
    // Counts rows of this exact colour 40 px from the image's right edge. The layout is painted at
    // x = 10 with width 700, so that column lies inside the block, where the header strip spans
    // the block's width.
    const QColor header(0xEE, 0xF1, 0xF5);
    int headerRows = 0;
    for (int y = 0; y < image.height(); ++y) {
        headerRows += image.pixelColor(image.width() - 40, y) == header ? 1 : 0;
    }
    EXPECT_GT(headerRows, 10);
}

struct CutCase {
    const char *name;
    QString text;
};

class FoldCut : public ::testing::TestWithParam<CutCase> {};

// Small enough that each character in the FoldCut cases is placed across it.
constexpr qsizetype kSmallLimit = 20;

// The fold at a small limit never splits a user-perceived character: what it shows is
// the text up to a character boundary.
TEST_P(FoldCut, neverCutsInsideACharacter) {
    const QString &text = GetParam().text;
    // With a character limit of 20, each case's character covers position 20, so the fold has to
    // step back to the boundary before it.
    const MessageFold::Folded folded = MessageFold::fold(text, kSmallLimit, 1000);
    ASSERT_TRUE(folded.folded);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(folded.shownLength);
    EXPECT_TRUE(finder.isAtBoundary()) << "cut at " << folded.shownLength;
    EXPECT_LE(folded.shownLength, kSmallLimit);
    // The longest character used, three code points joined by two zero-width joiners, is 2 + 1 + 2
    // + 1 + 2 = 8 code units, so stepping back never needs more than 8.
    EXPECT_GE(folded.shownLength, kSmallLimit - 8) << "no more than the character is left out";
    QString shown = shownText(folded);
    ASSERT_TRUE(shown.endsWith(QChar(0x2026)));
    // Removes the ellipsis so the rest must be the exact prefix, with nothing dropped or changed
    // before the cut.
    shown.chop(1);
    EXPECT_EQ(shown, text.left(folded.shownLength));
}

// `before` x's, then the character, then 10 y's. With before = 18, a flag's four code units cover
// 18 to 21 and cross the limit of 20.
QString straddling(const QString &character, qsizetype before) {
    return QString(before, u'x') + character + QString(10, u'y');
}

INSTANTIATE_TEST_SUITE_P(
    LongMessages, FoldCut,
    ::testing::Values(
        CutCase{"SurrogatePair", straddling(QStringLiteral("\U0001F600"), kSmallLimit - 1)},
        CutCase{"CombiningAccent", straddling(QStringLiteral("e\u0301\u0323"), kSmallLimit - 1)},
        CutCase{"FamilyJoinedByZeroWidthJoiners",
                straddling(QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467"), kSmallLimit - 3)},
        CutCase{"RegionalIndicatorFlag", straddling(QStringLiteral("\U0001F1E9\U0001F1EA"), kSmallLimit - 2)},
        CutCase{"EmojiWithSkinTone", straddling(QStringLiteral("\U0001F44D\U0001F3FD"), kSmallLimit - 1)},
        CutCase{"CarriageReturnLineFeed", straddling(QStringLiteral("\r\n"), kSmallLimit - 1)}),
    [](const ::testing::TestParamInfo<CutCase> &row) { return std::string(row.param.name); });

struct CodeCutCase {
    const char *name;
    QString text;
    QString language;
    // Each line above the ellipsis must have this length; 0 skips the check for cases whose lines
    // differ in length.
    qsizetype lineLength;  // every shown code line is this long (0: not checked)
};

class CodeAtTheFold : public ::testing::TestWithParam<CodeCutCase> {};

TEST_P(CodeAtTheFold, aBlockCutByTheFoldStaysABlockWithItsHeaderAndWholeLines) {
    const CodeCutCase &c = GetParam();
    const MessageFold::Folded folded = MessageFold::fold(c.text);
    ASSERT_TRUE(folded.folded);
    ASSERT_FALSE(folded.segments.isEmpty());
    const Segment &last = folded.segments.last();
    ASSERT_EQ(last.kind, Segment::Kind::code);
    EXPECT_TRUE(folded.cutInCode);
    EXPECT_EQ(last.language, c.language);
    EXPECT_TRUE(last.text.endsWith(QChar(0x2026))) << "the cut is marked inside the block";
    // The ellipsis sits on its own line after the last whole code line, so the final split element
    // is the mark and the rest must be complete lines.
    QStringList codeLines = last.text.split(u'\n');
    codeLines.removeLast();  // the mark
    for (const QString &line : std::as_const(codeLines)) {
        if (c.lineLength > 0) {
            EXPECT_EQ(line.size(), c.lineLength) << "whole lines only";
        }
        EXPECT_FALSE(line.contains(QStringLiteral("```")));
    }
    for (const Segment &segment : folded.segments) {
        EXPECT_FALSE(segment.kind == Segment::Kind::text && segment.text.contains(QStringLiteral("```")))
            << "the fence is no text";
    }

    // The bubble's layout must agree with the fold: folded, and ending in a code block in the same
    // language.
    FormattedMessageLayout layout(c.text, Qt::black, 16, false);
    EXPECT_TRUE(layout.isFolded());
    ASSERT_FALSE(layout.blockInfo().isEmpty());
    EXPECT_TRUE(layout.blockInfo().last().isCode);
    EXPECT_EQ(layout.blockInfo().last().language, c.language);
}

// The closing fence is followed by a newline even when `after` is empty; callers end `before` with
// a newline so the opening fence begins a line.
QString fenced(const QString &before, const QString &language, const QString &code, const QString &after = {}) {
    return before + QStringLiteral("```") + language + u'\n' + code + QStringLiteral("\n```\n") + after;
}

INSTANTIATE_TEST_SUITE_P(
    LongMessages, CodeAtTheFold,
    ::testing::Values(
        CodeCutCase{"ByLines",
                    fenced(lines(10, QStringLiteral("intro")) + u'\n', QStringLiteral("cpp"),
                           lines(2000, QStringLiteral("int x =")), QStringLiteral("after")),
                    QStringLiteral("cpp"), 0},
        CodeCutCase{"ByCharactersAtALineEnd",
                    fenced(QStringLiteral("Here:\n"), QStringLiteral("Python"),
                           (QStringLiteral("abcd ").repeated(39) + QStringLiteral("abcd\n")).repeated(400).chopped(1)),
                    QStringLiteral("Python"), 199},
        CodeCutCase{"AfterAWholeBlock",
                    fenced(QStringLiteral("first\n"), QStringLiteral("sh"), QStringLiteral("ls"),
                           fenced(QStringLiteral("then\n"), QStringLiteral("js"),
                                  lines(MessageFold::kMaxLines, QStringLiteral("f(")))),
                    QStringLiteral("js"), 0},
        CodeCutCase{"TheFenceOnTheLastShownLine",
                    fenced(lines(MessageFold::kMaxLines - 1, QStringLiteral("intro")) + u'\n', QStringLiteral("rust"),
                           lines(10, QStringLiteral("let x ="))),
                    QStringLiteral("rust"), 0}),
    [](const ::testing::TestParamInfo<CodeCutCase> &row) { return std::string(row.param.name); });

// Without a closing fence there is no block: the fold keeps everything as one text segment and
// does not report a cut in code.
TEST(FoldedCode, aFenceThatNeverClosesStaysText) {
    const QString text = QStringLiteral("```cpp\n") + lines(2000, QStringLiteral("int x ="));
    const MessageFold::Folded folded = MessageFold::fold(text);
    ASSERT_TRUE(folded.folded);
    ASSERT_EQ(folded.segments.size(), 1);
    EXPECT_EQ(folded.segments[0].kind, Segment::Kind::text);
    EXPECT_FALSE(folded.cutInCode);
}

TEST(FormattedViewer, showsTheWholeTextFormattedWithItsCodeBlocks) {
    const QString text = fenced(QStringLiteral("The whole *file*:\n"), QStringLiteral("cpp"),
                                lines(3000, QStringLiteral("int x =")), QStringLiteral("That is all."));
    // The bubble folds this text, while the viewer below must show it whole, code block included.
    ASSERT_TRUE(FormattedMessageLayout(text, Qt::black, 16, false).isFolded());
    FormattedTextViewer viewer(text, true);
    viewer.show();
    QApplication::processEvents();
    const FormattedMessageLayout &content = viewer.view()->content();
    EXPECT_FALSE(content.isFolded());
    const QList<FormattedMessageLayout::BlockInfo> code = codeBlocks(content);
    ASSERT_EQ(code.size(), 1);
    EXPECT_EQ(code[0].language, QStringLiteral("cpp"));
    EXPECT_EQ(code[0].text, lines(3000, QStringLiteral("int x =")));
    QScrollBar *bar = viewer.view()->verticalScrollBar();
    // 3000 code lines need more than 3000 × 16 = 48000 px of scrolling, so the view holds the
    // whole text, not the folded start.
    EXPECT_GT(bar->maximum(), 3000 * 16);
    bar->setValue(bar->maximum());
    // Grabbing at the bottom paints the last lines, so pieces far from the top are drawn too.
    EXPECT_FALSE(viewer.view()->viewport()->grab().isNull());
}

// A paragraph and a code block far longer than a piece: laid out piece by piece, they
// show all of their text in its place.
TEST(FormattedPieces, aLongParagraphAndALongCodeBlockShowAllTheirTextInPlace) {
    // 30000 characters of words and then a link, so the paragraph is cut into at least six pieces
    // and the link sits at the very end.
    const QString paragraph = QStringLiteral("word ").repeated(6000) + QStringLiteral("https://end.test");
    FormattedMessageLayout text(paragraph, Qt::black, 16, false, FormattedMessageLayout::Fold::never);
    ASSERT_EQ(text.blockInfo().size(), 1);
    EXPECT_GE(text.blockInfo()[0].pieces, 6);
    const qreal height = text.layout(400);
    QFont font;
    font.setPixelSize(16);
    // As tall as the paragraph laid out whole.
    const WholeParagraph whole = WholeParagraph::of(paragraph, font, 400);
    const qreal lineHeight = whole.lineHeight;
    EXPECT_NEAR(height, whole.height, 0.5);
    // The link at the very end is found on the last line.
    bool found = false;
    // Steps across the width in 4 px at the middle of the last line; the link is found only if the
    // last piece's text sits where the whole paragraph would put it.
    for (qreal x = 0; x < 400 && !found; x += 4) {
        found = text.linkAt(QPointF(x, height - lineHeight / 2)) == QStringLiteral("https://end.test");
    }
    EXPECT_TRUE(found);

    const QString code = lines(3000, QStringLiteral("int x ="));
    FormattedMessageLayout block(QStringLiteral("```cpp\n") + code + QStringLiteral("\n```"), Qt::black, 16, false,
                                 FormattedMessageLayout::Fold::never);
    ASSERT_EQ(block.blockInfo().size(), 1);
    EXPECT_GT(block.blockInfo()[0].pieces, 1);
    EXPECT_EQ(block.blockInfo()[0].text, code);
    FormattedMessageLayout small(QStringLiteral("```cpp\nint x = 1\n```"), Qt::black, 16, false);
    // A code line's height is its font size × 1.5. The 3000-line block and the 1-line block differ
    // by exactly 2999 lines, so cutting into pieces adds no gap or extra line.
    const qreal oneLine = FormattedMessageLayout::codeFontSize(16) * 1.5;
    // Every line, no more: a code block's lines are cut into pieces at their ends only.
    EXPECT_NEAR(block.layout(400) - small.layout(400), 2999 * oneLine, 0.01);
}

// "Show more" of a text dense with inline code lays out what is in sight at once and the
// rest a slice per turn; the text at the top of the view stays there meanwhile, and when
// the window is resized.
TEST(FormattedViewer, aDenseTextOpensAtOnceAndLaysOutTheRestTurnByTurnKeepingTheTopInPlace) {
    // 70000 × 3 = 210000 characters, a third of them backticks, so laying out the whole text takes
    // more than one turn of the event loop.
    const QString text = QStringLiteral("`a ").repeated(70000);
    FormattedTextViewer viewer(text, false);
    viewer.resize(760, 640);
    viewer.show();
    FormattedTextView *view = viewer.view();
    EXPECT_FALSE(view->isLaidOut()) << "the rest is laid out turn by turn, not before the first frame";
    const QImage first = view->viewport()->grab().toImage();
    // The background is read from the corner at (2, 2); any different pixel in the first 60 rows
    // under the margin means text was painted.
    const QColor background = first.pixelColor(2, 2);
    bool drawn = false;
    for (int y = 0; y < 60 && !drawn; ++y) {
        for (int x = FormattedTextView::kMargin; x < 200 && !drawn; ++x) {
            drawn = first.pixelColor(x, y + FormattedTextView::kMargin) != background;
        }
    }
    EXPECT_TRUE(drawn) << "the first screenful is drawn at once";

    QScrollBar *bar = view->verticalScrollBar();
    // The piece and offset within it at the top of the viewport; the view's margin is taken off
    // the scroll value.
    const auto topPiece = [&] { return view->content().anchorAt(bar->value() - FormattedTextView::kMargin); };
    // Scrolling to half the range before everything is laid out puts a later piece at the top, so
    // layout of the pieces above it can be seen not to move it.
    bar->setValue(bar->maximum() / 2);
    const FormattedMessageLayout::Anchor middle = topPiece();
    ASSERT_GT(middle.piece, 0);
    ASSERT_TRUE(testing_support::waitUntil([&] { return view->isLaidOut(); }, std::chrono::seconds(60)));
    EXPECT_EQ(topPiece().piece, middle.piece) << "laying out the pieces above did not move the view";
    EXPECT_NEAR(topPiece().offset, middle.offset, 1);
    const int laidOutRange = bar->maximum();

    viewer.resize(560, 640);
    QApplication::processEvents();
    EXPECT_EQ(topPiece().piece, middle.piece) << "a resize keeps the same text at the top";
    ASSERT_TRUE(testing_support::waitUntil([&] { return view->isLaidOut(); }, std::chrono::seconds(60)));
    EXPECT_EQ(topPiece().piece, middle.piece);
    EXPECT_GT(bar->maximum(), laidOutRange) << "narrower, the text is taller";
    // The scroll range plus one viewport height equals the content's rounded-up height plus both
    // margins: the view neither cuts off the end nor adds space past it.
    EXPECT_EQ(bar->maximum() + view->viewport()->height(),
              int(std::ceil(view->content().height())) + 2 * FormattedTextView::kMargin);
}

TEST(LongTextViewerFill, theWholeTextArrivesInPiecesWithOverlongLinesBroken) {
    // 30000 lines are more than one piece, so right after construction only the first piece is in
    // the editor.
    QString text = lines(30000);
    LongTextViewer viewer(text);
    EXPECT_FALSE(viewer.isComplete());  // a first piece only: the rest comes turn by turn
    EXPECT_FALSE(viewer.view()->toPlainText().isEmpty());
    ASSERT_TRUE(testing_support::waitUntil([&] { return viewer.isComplete(); }));
    EXPECT_EQ(viewer.view()->toPlainText(), text);
    EXPECT_EQ(viewer.view()->verticalScrollBar()->value(), 0);  // still at the start

    // Three full longest lines plus 10 more, so the viewer's breaks split it into four lines:
    // three of kLongestLine characters and one of 10.
    const QString oneLine(3 * LongTextViewer::kLongestLine + 10, u'z');
    LongTextViewer broken(oneLine);
    ASSERT_TRUE(testing_support::waitUntil([&] { return broken.isComplete(); }));
    const QStringList shown = broken.view()->toPlainText().split(u'\n');
    EXPECT_EQ(shown.size(), 4);
    // Joining the shown lines gives the original back, so breaking only inserts newlines and drops
    // no character.
    EXPECT_EQ(shown.join(QString()), oneLine);
}

}  // namespace
