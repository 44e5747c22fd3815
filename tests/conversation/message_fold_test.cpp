// Long messages: what a bubble shows of them, and the viewer of the whole text.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>

#include "event_loop.h"
#include "ui/conversation/formatting/formatted_message.h"
#include "ui/conversation/formatting/message_fold.h"
#include "ui/conversation/long_text_viewer.h"

namespace {

QString lines(int count) {
    QString text;
    for (int i = 1; i <= count; ++i) {
        text += QStringLiteral("line %1\n").arg(i);
    }
    text.chop(1);
    return text;
}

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
    EXPECT_EQ(result.folded, c.folded);
    EXPECT_LE(result.shown.size(), MessageFold::kMaxCharacters + 1);
    EXPECT_LE(result.shown.count(u'\n'), MessageFold::kMaxLines - 1);
    EXPECT_TRUE(result.shown.startsWith(c.shownStart)) << result.shown.left(40).toStdString();
    EXPECT_TRUE(result.shown.endsWith(c.shownEnd)) << result.shown.right(40).toStdString();
}

QString surrogateAtTheLimit() {
    QString text(MessageFold::kMaxCharacters - 1, u'x');
    return text + QStringLiteral("\U0001F600") + QString(100, u'y');
}

INSTANTIATE_TEST_SUITE_P(LongMessages, Fold,
                         ::testing::Values(FoldCase{"ShortTextWhole", QStringLiteral("Hello *there*"), false,
                                                    QStringLiteral("Hello"), QStringLiteral("*there*")},
                                           FoldCase{"FortyLinesWhole", lines(40), false, QStringLiteral("line 1\n"),
                                                    QStringLiteral("line 40")},
                                           FoldCase{"ManyLinesCutAfterTheFortieth", lines(100000), true,
                                                    QStringLiteral("line 1\n"), QStringLiteral("line 40\u2026")},
                                           FoldCase{"OneHugeLineCutAtASpace", QStringLiteral("word ").repeated(1000000),
                                                    true, QStringLiteral("word"), QStringLiteral("word\u2026")},
                                           FoldCase{"DenseInlineCode", QStringLiteral("`a").repeated(32768), true,
                                                    QStringLiteral("`a`a"), QStringLiteral("\u2026")},
                                           FoldCase{"NoHalfCharacterAtTheCut", surrogateAtTheLimit(), true,
                                                    QStringLiteral("xxx"), QStringLiteral("x\u2026")}),
                         [](const ::testing::TestParamInfo<FoldCase> &row) { return std::string(row.param.name); });

TEST(FoldedLayout, aHugeMessageLaysOutOnlyItsStartWithAShowMoreLine) {
    const QString huge = QStringLiteral("`a").repeated(200000) + QStringLiteral(" and the end");
    FormattedMessageLayout layout(huge, Qt::black, 16, false);
    ASSERT_TRUE(layout.isFolded());
    const qreal height = layout.layout(400);
    EXPECT_LT(height, 3000);
    EXPECT_TRUE(layout.showMoreAt(QPointF(10, height - 4)));
    EXPECT_FALSE(layout.showMoreAt(QPointF(10, 4)));

    FormattedMessageLayout whole(QStringLiteral("short"), Qt::black, 16, false);
    whole.layout(400);
    EXPECT_FALSE(whole.isFolded());
    EXPECT_FALSE(whole.showMoreAt(QPointF(10, whole.height() - 4)));
}

TEST(LongTextViewerFill, theWholeTextArrivesInPiecesWithOverlongLinesBroken) {
    QString text = lines(30000);
    LongTextViewer viewer(text);
    EXPECT_FALSE(viewer.isComplete());  // a first piece only: the rest comes turn by turn
    EXPECT_FALSE(viewer.view()->toPlainText().isEmpty());
    ASSERT_TRUE(testing_support::waitUntil([&] { return viewer.isComplete(); }));
    EXPECT_EQ(viewer.view()->toPlainText(), text);
    EXPECT_EQ(viewer.view()->verticalScrollBar()->value(), 0);  // still at the start

    const QString oneLine(3 * LongTextViewer::kLongestLine + 10, u'z');
    LongTextViewer broken(oneLine);
    ASSERT_TRUE(testing_support::waitUntil([&] { return broken.isComplete(); }));
    const QStringList shown = broken.view()->toPlainText().split(u'\n');
    EXPECT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.join(QString()), oneLine);
}

}  // namespace
