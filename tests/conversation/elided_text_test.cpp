// A text shortened to a width with "…" (names, file names, the list's preview, a quote's last
// line): cut only where a user-perceived character starts, whatever script is beside an
// emoji, keeping as much as fits, at the end, the middle or the start as the surface asks.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <cmath>
#include <string>

#include "utils/elided_text.h"
#include "utils/graphemes.h"

namespace {

const QChar kEllipsis(0x2026);
const QChar kJoiner(0x200D);

QString fromCodePoints(const QList<char32_t> &codePoints) {
    return QString::fromUcs4(codePoints.constData(), codePoints.size());
}

// Whether the letters on either side of `at` join, by Qt's own joining types: the last
// letter before it (past its marks) joins the one after it, and that one the one before.
bool joinAcross(QStringView text, qsizetype at) {
    qsizetype before = at;
    while (before > 0 && text[before - 1].joiningType() == QChar::Joining_Transparent) {
        --before;
    }
    qsizetype after = at;
    while (after < text.size() && text[after].joiningType() == QChar::Joining_Transparent) {
        ++after;
    }
    if (before == 0 || after == text.size()) {
        return false;
    }
    const QChar::JoiningType joinsOn = text[before - 1].joiningType();
    const QChar::JoiningType joinsBack = text[after].joiningType();
    return (joinsOn == QChar::Joining_Dual || joinsOn == QChar::Joining_Left || joinsOn == QChar::Joining_Causing) &&
           (joinsBack == QChar::Joining_Dual || joinsBack == QChar::Joining_Right ||
            joinsBack == QChar::Joining_Causing);
}

// `text` elided by hand: its start to `headEnd`, "…" and its end from `tailStart`, with a
// joiner on each side of the "…" where the letters on either side of that cut joined.
QString elidedAt(QStringView text, qsizetype headEnd, qsizetype tailStart) {
    QString made = text.first(headEnd).toString();
    if (headEnd > 0 && joinAcross(text, headEnd)) {
        made += kJoiner;
    }
    made += kEllipsis;
    if (tailStart < text.size() && joinAcross(text, tailStart)) {
        made += kJoiner;
    }
    made += text.sliced(tailStart);
    return made;
}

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
// else a start and an end of it around "…" (and a joiner where a cut parted joined letters),
// each ending where a character starts, that fit drawn as one, and to which the next
// character of either would not fit.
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
                    // What is kept of the text, without the joiners beside the "…".
                    const qsizetype headEnd = at > 0 && shown[at - 1] == kJoiner ? at - 1 : at;
                    const qsizetype tailFrom = at + 1 < shown.size() && shown[at + 1] == kJoiner ? at + 2 : at + 1;
                    const Kept kept{headEnd, shown.size() - tailFrom};
                    ASSERT_TRUE(text.startsWith(QStringView(shown).first(kept.head))) << name;
                    ASSERT_TRUE(text.endsWith(QStringView(shown).sliced(tailFrom))) << name;
                    const qsizetype tailStart = text.size() - kept.tail;
                    EXPECT_TRUE(Graphemes::isBoundary(text, kept.head))
                        << name << " at " << width << ": ends at " << kept.head;
                    EXPECT_TRUE(Graphemes::isBoundary(text, tailStart))
                        << name << " at " << width << ": resumes at " << tailStart;
                    EXPECT_EQ(shown, elidedAt(text, kept.head, tailStart)) << name << " at " << width;
                    EXPECT_LE(advance(shown), width + 0.01) << name << " at " << width;
                    // One character more at the end that is cut does not fit.
                    if (mode == Qt::ElideRight) {
                        const qsizetype more = Graphemes::next(text, kept.head);
                        EXPECT_GT(advance(elidedAt(text, more, text.size())), width) << name << " at " << width;
                    } else if (mode == Qt::ElideLeft) {
                        const qsizetype more = Graphemes::previous(text, tailStart);
                        EXPECT_GT(advance(elidedAt(text, 0, more)), width) << name << " at " << width;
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

// Ten pixels a code point, none for a joiner: where a cut falls is known from the width.
qreal tenEach(QStringView text) {
    qreal width = 0;
    for (qsizetype at = 0; at < text.size();) {
        const Graphemes::CodePoint c = Graphemes::codePointAt(text, at);
        width += c.value == 0x200D ? 0 : 10;
        at += c.size;
    }
    return width;
}

// A letter cut from a letter it joined keeps its joined form, as Qt's elidedText keeps it: a
// joiner between it and the "…", in every script whose letters join, on each side where a
// cut is, and only where the letters on either side of the cut joined.
TEST(ElidedText, aLetterCutFromALetterItJoinedKeepsItsForm) {
    const QString joiner(kJoiner);
    const QString ellipsis(kEllipsis);
    const struct {
        const char *name;
        QList<char32_t> letters;  // six that join on either side
    } scripts[] = {
        {"arabic", {0x0628, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E}},
        {"syriac", {0x0712, 0x0713, 0x071A, 0x071B, 0x071F, 0x0720}},
        {"nko", {0x07D3, 0x07D4, 0x07D5, 0x07D6, 0x07D7, 0x07D8}},
        {"mongolian", {0x182A, 0x182B, 0x182C, 0x182D, 0x182E, 0x182F}},
        {"mandaic", {0x0841, 0x0842, 0x0843, 0x0844, 0x0845, 0x0848}},
        {"adlam", {0x1E922, 0x1E923, 0x1E924, 0x1E925, 0x1E926, 0x1E927}},
    };
    for (const auto &script : scripts) {
        const QString text = fromCodePoints(script.letters);
        const QString first = fromCodePoints(script.letters.first(2));
        const QString last = fromCodePoints(script.letters.last(2));
        EXPECT_EQ(ElidedText::of(text, Qt::ElideRight, 30, tenEach), first + joiner + ellipsis) << script.name;
        EXPECT_EQ(ElidedText::of(text, Qt::ElideLeft, 30, tenEach), ellipsis + joiner + last) << script.name;
        EXPECT_EQ(ElidedText::of(text, Qt::ElideMiddle, 50, tenEach), first + joiner + ellipsis + joiner + last)
            << script.name;
    }
    const struct {
        const char *name;
        QString text;
        Qt::TextElideMode mode;
        qreal width;
        QString shown;
    } cases[] = {
        {"a letter with its mark", QString::fromUtf8("بَتثج"), Qt::ElideRight, 30, QString::fromUtf8("بَ\u200D…")},
        {"before a letter that joins only the one before it", QString::fromUtf8("بدتث"), Qt::ElideRight, 20,
         QString::fromUtf8("ب\u200D…")},
        {"after a letter that joins only the one before it", QString::fromUtf8("دبتث"), Qt::ElideRight, 20,
         QString::fromUtf8("د…")},
        {"before a tatweel", QString::fromUtf8("بـتث"), Qt::ElideRight, 20, QString::fromUtf8("ب\u200D…")},
        {"before a space", QString::fromUtf8("بت ثج"), Qt::ElideRight, 30, QString::fromUtf8("بت…")},
        {"kept, a letter that joins only the one before it", QString::fromUtf8("بتثد"), Qt::ElideLeft, 20,
         QString::fromUtf8("…\u200Dد")},
        {"cut, a letter that joins only the one before it", QString::fromUtf8("بتدث"), Qt::ElideLeft, 20,
         QString::fromUtf8("…ث")},
        {"cut, a tatweel", QString::fromUtf8("بتـث"), Qt::ElideLeft, 20, QString::fromUtf8("…\u200Dث")},
        {"hebrew", QString::fromUtf8("שלום"), Qt::ElideRight, 30, QString::fromUtf8("של…")},
        {"latin", QStringLiteral("hello"), Qt::ElideMiddle, 30, QString::fromUtf8("h…o")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ElidedText::of(c.text, c.mode, c.width, tenEach), c.shown) << c.name;
    }
}

// The glyphs that draw text[from, from + length) when the whole `text` is drawn on one line.
QList<quint32> glyphsOf(const QString &text, const QFont &font, qsizetype from, qsizetype length) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    QList<quint32> glyphs;
    for (const QGlyphRun &run : layout.glyphRuns(int(from), int(length))) {
        glyphs += run.glyphIndexes();
    }
    return glyphs;
}

// Arabic names shortened at every width, at their end, middle and start: the letters beside
// the "…" are drawn as they are in the whole name, joined where they were (an initial or a
// medial form), never in the final or isolated form a cut alone gives them. (Without marks:
// which of a letter's glyphs Qt gives a mark varies with what follows, whatever its form.)
TEST(ElidedText, arabicLettersBesideACutKeepTheirShape) {
    QFont font;
    font.setPixelSize(14);
    const QFontMetricsF metrics(font);
    const QString names[] = {
        QString::fromUtf8("عبد العزيز بن محمد السعيد"),
        QString::fromUtf8("فاطمة الزهراء حسين"),
        QString::fromUtf8("خديجة سليمان الكبيسي"),
    };
    for (const QString &name : names) {
        const qreal whole = metrics.horizontalAdvance(name);
        for (const Qt::TextElideMode mode : {Qt::ElideRight, Qt::ElideMiddle, Qt::ElideLeft}) {
            int cuts = 0;
            for (qreal width = 0; width < whole; width += 1) {
                const QString shown = ElidedText::of(name, metrics, mode, width);
                const qsizetype at = shown.indexOf(kEllipsis);
                if (at < 0) {
                    continue;
                }
                const qsizetype headEnd = at > 0 && shown[at - 1] == kJoiner ? at - 1 : at;
                const qsizetype tailFrom = at + 1 < shown.size() && shown[at + 1] == kJoiner ? at + 2 : at + 1;
                const qsizetype tailStart = name.size() - (shown.size() - tailFrom);
                if (headEnd > 0) {  // the last character kept before the "…"
                    const qsizetype start = Graphemes::previous(name, headEnd);
                    EXPECT_EQ(glyphsOf(shown, font, start, headEnd - start),
                              glyphsOf(name, font, start, headEnd - start))
                        << name.toStdString() << " mode " << mode << " at " << width << ": " << shown.toStdString();
                    ++cuts;
                }
                if (tailStart < name.size()) {  // the first kept after it
                    const qsizetype end = Graphemes::next(name, tailStart);
                    EXPECT_EQ(glyphsOf(shown, font, tailFrom, end - tailStart),
                              glyphsOf(name, font, tailStart, end - tailStart))
                        << name.toStdString() << " mode " << mode << " at " << width << ": " << shown.toStdString();
                    ++cuts;
                }
            }
            EXPECT_GT(cuts, 50) << name.toStdString() << " mode " << mode;
        }
    }
}

// Drawn as one, what shows is no wider than its width, however its start, "…" and end
// measure apart: Khmer and Sinhala (with no font of their own here) beside family emoji, at
// every width, in each mode. File names take the middle.
TEST(ElidedText, fitsItsWidthDrawnAsOne) {
    QFont font;
    font.setPixelSize(14);
    const QFontMetricsF metrics(font);
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466");
    const Named texts[] = {
        {"khmer", QString::fromUtf8("សុខ សុភា ") + family.repeated(2)},
        {"sinhala", QString::fromUtf8("නිමල් පෙරේරා ") + family.repeated(2)},
        {"thai", QString::fromUtf8("สมชาย ใจดี ") + family.repeated(2)},
    };
    for (const Named &text : texts) {
        const qreal whole = metrics.horizontalAdvance(text.text);
        for (const Qt::TextElideMode mode : {Qt::ElideRight, Qt::ElideMiddle, Qt::ElideLeft}) {
            int over = 0;
            int widths = 0;
            for (qreal width = 0; width <= std::ceil(whole) + 2; width += 1, ++widths) {
                const QString shown = ElidedText::of(text.text, metrics, mode, width);
                if (metrics.horizontalAdvance(shown) > width + 0.01) {
                    ++over;
                }
            }
            EXPECT_EQ(over, 0) << text.name << " mode " << mode << ": over its width at " << over << " of " << widths
                               << " widths";
        }
    }
}

}  // namespace
