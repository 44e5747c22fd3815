// Which text may be laid out without the font's shaping: only letters that look the same
// either way.
#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include "utils/unshaped_text.h"

// Each text says whether it looks the same without shaping. Text that joins (Arabic), stacks marks
// (combining accents, Hebrew points, Thai, Devanagari) or hides characters (soft hyphen, joiner,
// direction mark) must give false. Hebrew letters alone pass, but brackets or ≤ beside them fail
// because the shaper mirrors them. Letters past the first plane pass only in the listed symbol
// ranges.
TEST(UnshapedText, onlyLettersThatNeitherJoinNorStackNorHideLookTheSame) {
    const struct {
        const char *name;
        const char *text;
        bool same;
    } cases[] = {
        {"Latin, digits and punctuation", "Invoice #42, due 3/4 \u2014 \"paid\"? Yes!", true},
        {"Latin-1 and Latin Extended", "caf\u00E9 na\u00EFve \u0141\u00F3d\u017A \u1E9E", true},
        {"Greek and Cyrillic", "\u0393\u03B5\u03B9\u03AC \u041F\u0440\u0438\u0432\u0435\u0442", true},
        {"symbols and arrows", "\u20AC 5 \u2192 \u2122 \u2211", true},
        {"a tab", "a\tb", true},
        {"a combining accent", "cafe\u0301", false},
        {"Arabic", "\u0633\u0644\u0627\u0645", false},
        {"Hebrew letters and punctuation", "\u05E9\u05DC\u05D5\u05DD, \u05F3\u05BE \u05D0!", true},
        {"Hebrew with a point", "\u05E9\u05C1\u05DC\u05D5\u05DD", false},
        {"Hebrew with brackets, which only the shaper mirrors", "(\u05E9\u05DC\u05D5\u05DD)", false},
        {"Hebrew with a mirrored symbol", "\u05D0 \u2264 \u05D1", false},
        {"Latin with brackets", "(a) [b] {c} <d>", true},
        {"a narrow no-break space", "oui\u202F!", true},
        {"Thai", "\u0E17\u0E35\u0E48", false},
        {"Devanagari", "\u0928\u092E\u0938\u094D\u0924\u0947", false},
        {"Chinese", "\u4F60\u597D", false},
        {"a soft hyphen", "in\u00ADvoice", false},
        {"a zero-width joiner", "a\u200Db", false},
        {"a direction mark", "a\u200Fb", false},
        {"a Cyrillic combining sign", "\u0430\u0483", false},
        {"a mathematical letter and an enclosed one", "\U0001D400 \U0001F130", true},
        {"a letter of a script past the first plane", "\U00011013", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(UnshapedText::looksTheSame(QString::fromUtf8(c.text)), c.same) << c.name;
    }
    // An empty string counts as looking the same. A lone high surrogate at the end does not.
    EXPECT_TRUE(UnshapedText::looksTheSame(QString()));
    EXPECT_FALSE(UnshapedText::looksTheSame(QStringLiteral("a") + QChar(0xD835))) << "half a surrogate pair";
}

TEST(UnshapedText, outsideRangesReadsThePiecesAsOneText) {
    const QString hebrew = QString::fromUtf8("\u05D0 \u200D (\u05D1)");
    // The range {2, 3} covers the joiner at index 2.
    const QList<std::pair<int, int>> joiner{{2, 3}};
    EXPECT_FALSE(UnshapedText::looksTheSame(hebrew));
    // Only the range is skipped. The rest is read as one text, so the bracket after the range
    // still sees the Hebrew before it.
    EXPECT_FALSE(UnshapedText::looksTheSameOutside(hebrew, joiner)) << "a bracket after the range, Hebrew before it";
    const QString latin = QString::fromUtf8("a \u200D (b)");
    EXPECT_TRUE(UnshapedText::looksTheSameOutside(latin, joiner));
    // With no ranges, the joiner itself is read and fails the text.
    EXPECT_FALSE(UnshapedText::looksTheSameOutside(latin, {})) << "the joiner read";
}
