// What one emoji cell is: one picture of a real emoji, never a letter the selector follows,
// never a sequence longer than any emoji.
#include <gtest/gtest.h>

#include <QString>

#include <utility>

#include "ui/emoji/emoji_font.h"

namespace {

using Cells = QList<std::pair<int, int>>;

const QString kThumb = QString::fromUtf8("\U0001F44D");
const QChar kJoiner(0x200D);

// Sequences the colour font draws as one picture: each is one cell, whole.
TEST(EmojiClusters, realSequencesAreOneCellEach) {
    const struct {
        const char *name;
        QString emoji;
    } cases[] = {
        {"keycap", QString::fromUtf8("1\uFE0F\u20E3")},
        {"keycap hash", QString::fromUtf8("#\uFE0F\u20E3")},
        {"keycap star", QString::fromUtf8("*\uFE0F\u20E3")},
        {"keycap without selector", QString::fromUtf8("7\u20E3")},
        {"skin tone", QString::fromUtf8("\U0001F44D\U0001F3FD")},
        {"family", QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466")},
        {"kiss with two skin tones",
         QString::fromUtf8("\U0001F469\U0001F3FB\u200D\u2764\uFE0F\u200D\U0001F48B\u200D\U0001F468\U0001F3FC")},
        {"rainbow flag", QString::fromUtf8("\U0001F3F3\uFE0F\u200D\U0001F308")},
        {"transgender flag", QString::fromUtf8("\U0001F3F3\uFE0F\u200D\u26A7\uFE0F")},
        {"heart on fire", QString::fromUtf8("\u2764\uFE0F\u200D\U0001F525")},
        {"subdivision flag",
         QString::fromUtf8("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F")},
        {"country flag", QString::fromUtf8("\U0001F1E9\U0001F1EA")},
        {"text-default symbol made emoji", QString::fromUtf8("\u00A9\uFE0F")},
        {"double exclamation", QString::fromUtf8("\u203C\uFE0F")},
        {"smiling face", QString::fromUtf8("\u263A\uFE0F")},
    };
    for (const auto &c : cases) {
        const QString text = QStringLiteral("ok ") + c.emoji + QStringLiteral(" ok");
        EXPECT_EQ(EmojiFont::emojiClusters(text), Cells({{3, int(3 + c.emoji.size())}})) << c.name;
    }
}

// The emoji presentation selector and the keycap mark make an emoji only of a character
// that has an emoji form: after a letter (inline code's last one, say) they draw nothing.
TEST(EmojiClusters, aSelectorAfterALetterMakesNoEmoji) {
    for (const QString &text :
         {QString::fromUtf8("abc\uFE0F"), QString::fromUtf8("`code`\uFE0F"), QString::fromUtf8("x\uFE0F\u20E3"),
          QString::fromUtf8("a\u20E3"), QString::fromUtf8("\u05E9\uFE0F"), QString::fromUtf8("\u0E01\uFE0F")}) {
        EXPECT_TRUE(EmojiFont::emojiClusters(text).isEmpty()) << text.toStdString();
    }
}

// A chain of pictographs longer than any emoji is a cell per pictograph, its joiner with
// it: the chain wraps like other emoji, and its cells share one small picture.
TEST(EmojiClusters, aJoinedChainLongerThanAnyEmojiIsACellPerPictograph) {
    const QString toned = QString::fromUtf8("\U0001F44D\U0001F3FD");
    for (const QString &one : {kThumb, toned}) {
        for (const int count : {4, 20, 12'000}) {
            const QString chain = (one + kJoiner).repeated(count - 1) + one;
            const Cells cells = EmojiFont::emojiClusters(QStringLiteral("a ") + chain);
            if (count == 4 && one == kThumb) {
                // Seven code points, no longer than a real emoji: one cell as it is.
                EXPECT_EQ(cells, Cells({{2, int(2 + chain.size())}}));
                continue;
            }
            ASSERT_EQ(cells.size(), count) << one.size() << " x " << count;
            const int step = int(one.size()) + 1;
            for (int i = 0; i < count; ++i) {
                const int start = 2 + i * step;
                const int end = i + 1 < count ? start + step : start + int(one.size());
                ASSERT_EQ(cells[i], std::make_pair(start, end)) << one.size() << " x " << count << " cell " << i;
            }
        }
    }
}

// Skin tones in a row (each modifies at most the pictograph before it) longer than any emoji,
// or after a letter: a cell per tone, the first with its pictograph, and no tone is left to
// be laid out in the colour font.
TEST(EmojiClusters, skinTonesInARowOrAfterALetterAreACellPerTone) {
    const QString tones = QString::fromUtf8("\U0001F3FB\U0001F3FD\U0001F3FF\U0001F3FC").repeated(10);
    const struct {
        const char *name;
        QString before;  // a tone after a blank would join the blank
        std::pair<int, int> firstCell;
    } cases[] = {
        {"tones alone", QString(), {0, 2}},
        {"after a pictograph", kThumb, {0, 4}},
        {"after a letter", QStringLiteral("a"), {1, 3}},
        {"after a symbol without an emoji form", QString::fromUtf8("\U0001F650"), {2, 4}},
    };
    for (const auto &c : cases) {
        for (const QString &run : {c.before + tones, c.before + tones.left(2)}) {
            const Cells cells = EmojiFont::emojiClusters(run);
            ASSERT_EQ(cells.size(), run.size() == c.before.size() + 2 ? 1 : 40) << c.name;
            EXPECT_EQ(cells.first(), c.firstCell) << c.name;
            for (qsizetype i = 1; i < cells.size(); ++i) {
                EXPECT_EQ(cells[i], std::make_pair(cells[i - 1].second, cells[i - 1].second + 2)) << c.name << i;
            }
            EXPECT_EQ(cells.last().second, int(run.size())) << c.name;
        }
    }
}

// A tag sequence longer than any region's flag is no one huge cell: the flag's first
// characters are, the rest of the tags stay text.
TEST(EmojiClusters, aFlagOfThousandsOfTagsIsNoHugeCell) {
    const QString tag = QString::fromUtf8("\U000E0067");
    const QString flag = QString::fromUtf8("\U0001F3F4") + tag.repeated(3000) + QString::fromUtf8("\U000E007F");
    const Cells cells = EmojiFont::emojiClusters(flag + kThumb);
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells[0].first, 0);
    EXPECT_LE(cells[0].second, 20);
    EXPECT_GE(cells[0].second, 2);
    EXPECT_EQ(cells[1], std::make_pair(int(flag.size()), int(flag.size() + kThumb.size())));
}

}  // namespace
