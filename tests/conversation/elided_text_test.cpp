// A text shortened to a width with "…" (names, file names, the list's preview, a quote's last
// line): cut only where a user-perceived character starts, whatever script is beside an
// emoji, keeping as much as fits, at the end, the middle or the start as the surface asks.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QString>

#include <cmath>
#include <string>

#include "utils/elided_text.h"
#include "utils/graphemes.h"

namespace {

const QChar kEllipsis(0x2026);

struct Named {
    const char *name;
    QString text;
};

const Named kScripts[] = {
    {"thai", QString::fromUtf8("สวัสดี")},        {"devanagari", QString::fromUtf8("नमस्ते दुनिया")},
    {"myanmar", QString::fromUtf8("မင်္ဂလာပါ")},  {"tibetan", QString::fromUtf8("བཀྲ་ཤིས་")},
    {"hebrew", QString::fromUtf8("שָׁלוֹם")},      {"arabic", QString::fromUtf8("مَرْحَبًا")},
    {"chinese", QString::fromUtf8("你好世界")}, {"latin", QStringLiteral("hello")},
};

const Named kEmoji[] = {
    {"keycap", QString::fromUtf8("1\uFE0F\u20E3")},
    {"flag", QString::fromUtf8("\U0001F1E9\U0001F1EA")},
    {"tagFlag", QString::fromUtf8("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F")},
    {"rainbowFlag", QString::fromUtf8("\U0001F3F3\uFE0F\u200D\U0001F308")},
    {"heartOnFire", QString::fromUtf8("\u2764\uFE0F\u200D\U0001F525")},
    {"skinTone", QString::fromUtf8("\U0001F44D\U0001F3FD")},
};

// What an elided text kept of the whole: its start and its end, around the "…".
struct Kept {
    qsizetype head = 0;  // units of the start
    qsizetype tail = 0;  // units of the end
};

// Every width from nothing to the whole text's, in each mode: the text whole when it fits;
// else a start and an end of it around "…", each ending where a character starts, that fit
// together, and to which the next character of either would not fit.
TEST(ElidedText, cutsBetweenCharactersOfEveryScriptBesideEveryEmoji) {
    QFont font;
    font.setPixelSize(14);
    const QFontMetricsF metrics(font);
    // Measured once each: Qt decodes the colour font's bitmap of an emoji each time it
    // measures one, and the sweep measures the same stretches again and again.
    QHash<QString, qreal> measured;
    const auto advance = [&](QStringView text) {
        const QString key = text.toString();
        auto found = measured.constFind(key);
        if (found == measured.cend()) {
            found = measured.insert(key, metrics.horizontalAdvance(key));
        }
        return *found;
    };
    const qreal ellipsis = advance(QStringView(&kEllipsis, 1));
    for (const Named &script : kScripts) {
        for (const Named &emoji : kEmoji) {
            const QString text = script.text + QStringLiteral(" ") + emoji.text.repeated(3) + script.text + emoji.text;
            const qreal whole = advance(text);
            for (const Qt::TextElideMode mode : {Qt::ElideRight, Qt::ElideMiddle, Qt::ElideLeft}) {
                const std::string name = std::string(script.name) + " " + emoji.name + " mode " + std::to_string(mode);
                for (qreal width = 0; width <= std::ceil(whole) + 2; width += 1) {
                    const QString shown = ElidedText::of(text, mode, width, advance);
                    if (width >= whole) {
                        EXPECT_EQ(shown, text) << name << " at " << width;
                        continue;
                    }
                    if (width < ellipsis) {
                        EXPECT_TRUE(shown.isEmpty()) << name << " at " << width;
                        continue;
                    }
                    const qsizetype at = shown.indexOf(kEllipsis);
                    ASSERT_GE(at, 0) << name << " at " << width;
                    const Kept kept{at, shown.size() - at - 1};
                    ASSERT_TRUE(text.startsWith(QStringView(shown).first(kept.head))) << name;
                    ASSERT_TRUE(text.endsWith(QStringView(shown).sliced(at + 1))) << name;
                    const qsizetype tailStart = text.size() - kept.tail;
                    EXPECT_TRUE(Graphemes::isBoundary(text, kept.head))
                        << name << " at " << width << ": ends at " << kept.head;
                    EXPECT_TRUE(Graphemes::isBoundary(text, tailStart))
                        << name << " at " << width << ": resumes at " << tailStart;
                    const qreal used = advance(QStringView(text).first(kept.head)) +
                                       advance(QStringView(text).sliced(tailStart)) + ellipsis;
                    EXPECT_LE(used, width + 0.01) << name << " at " << width;
                    // One character more at the end that is cut does not fit.
                    if (mode == Qt::ElideRight) {
                        const qsizetype more = Graphemes::next(text, kept.head);
                        EXPECT_GT(advance(QStringView(text).first(more)) + ellipsis, width) << name << " at " << width;
                    } else if (mode == Qt::ElideLeft) {
                        const qsizetype more = Graphemes::startAtOrBefore(text, tailStart - 1);
                        EXPECT_GT(advance(QStringView(text).sliced(more)) + ellipsis, width) << name << " at " << width;
                    }
                }
            }
        }
    }
}

// The texts QFontMetrics::elidedText cut inside a character, at the widths it did.
TEST(ElidedText, keepsAKeycapOrAJoinedEmojiWholeAfterThai) {
    QFont font;
    font.setPixelSize(14);
    const QFontMetricsF metrics(font);
    const struct {
        QString text;
        qreal width;
    } cases[] = {
        {QString::fromUtf8("กกก 1\uFE0F\u20E3 2\uFE0F\u20E3 3\uFE0F\u20E3"), 52},
        {QString::fromUtf8("สวัสดี ") + QString::fromUtf8("\U0001F3F3\uFE0F\u200D\U0001F308").repeated(3), 68},
        {QString::fromUtf8("สวัสดี ") + QString::fromUtf8("\u2764\uFE0F\u200D\U0001F525").repeated(3), 65},
    };
    for (const auto &c : cases) {
        const QString shown = ElidedText::of(c.text, metrics, Qt::ElideRight, c.width);
        ASSERT_TRUE(shown.endsWith(kEllipsis)) << c.text.toStdString();
        EXPECT_TRUE(Graphemes::isBoundary(c.text, shown.size() - 1)) << shown.toStdString();
    }
}

}  // namespace
