// Where a text may be cut without parting a user-perceived character: Unicode's own
// cases, its character data, texts in every script beside emoji, and Qt's finder where it
// is right.
#include <gtest/gtest.h>

#include <QFile>
#include <QHash>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

#include "utils/graphemes.h"

namespace {

// Unicode's character data, as unicode-data installs it (scripts/install-deps).
const QString kUnicodeData = QStringLiteral("/usr/share/unicode/");

QString fromCodePoints(const QList<char32_t> &codePoints) {
    return QString::fromUcs4(codePoints.constData(), codePoints.size());
}

// Each boundary of `text`, its ends included, as `next` walks it.
QList<qsizetype> boundariesOf(QStringView text) {
    QList<qsizetype> found{0};
    for (qsizetype at = 0; at < text.size();) {
        at = Graphemes::next(text, at);
        found.append(at);
    }
    return found;
}

// Each boundary of `text`, its ends included, as `previous` steps back over it.
QList<qsizetype> boundariesBackOf(QStringView text) {
    QList<qsizetype> found{text.size()};
    for (qsizetype at = text.size(); at > 0;) {
        at = Graphemes::previous(text, at);
        found.prepend(at);
    }
    return found;
}

// Checks every way of asking against the boundaries `expected` (ascending, both ends in):
// whether each position is one, the next from each, the start at or before each and the
// one before each boundary, read from the text's start and from the boundary just before.
void expectBoundaries(QStringView text, const QList<qsizetype> &expected, const std::string &name) {
    EXPECT_EQ(boundariesOf(text), expected) << name;
    EXPECT_EQ(boundariesBackOf(text), expected) << name;
    qsizetype previous = 0;
    for (qsizetype position = 0; position <= text.size(); ++position) {
        const bool boundary = expected.contains(position);
        EXPECT_EQ(Graphemes::isBoundary(text, position), boundary) << name << " at " << position;
        EXPECT_EQ(Graphemes::startAtOrBefore(text, position), boundary ? position : previous)
            << name << " at " << position;
        EXPECT_EQ(Graphemes::startAtOrBefore(text, position, previous), boundary ? position : previous)
            << name << " at " << position << " read from " << previous;
        if (boundary && position > 0) {
            EXPECT_EQ(Graphemes::previous(text, position, previous), previous)
                << name << " before " << position << " read from " << previous;
        }
        if (boundary) {
            previous = position;
        }
    }
}

// Unicode's own cases for the rules (GraphemeBreakTest.txt: "÷ 0020 × 0308 ÷").
TEST(Graphemes, agreeWithUnicodesTestCases) {
    QFile file(kUnicodeData + QStringLiteral("auxiliary/GraphemeBreakTest.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << "unicode-data is not installed";
    int cases = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).section(u'#', 0, 0).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        QList<char32_t> codePoints;
        QList<qsizetype> expected;
        qsizetype units = 0;
        for (const QString &token : line.split(u' ', Qt::SkipEmptyParts)) {
            if (token == QStringLiteral("÷")) {
                expected.append(units);
            } else if (token != QStringLiteral("×")) {
                const char32_t c = token.toUInt(nullptr, 16);
                codePoints.append(c);
                units += c > 0xFFFF ? 2 : 1;
            }
        }
        expectBoundaries(fromCodePoints(codePoints), expected, line.toStdString());
        ++cases;
    }
    EXPECT_EQ(cases, 602);  // every case of Unicode 15.0
}

// The class of every code point, as Unicode's data gives it, shows in how it joins its
// neighbours: a mark joins the letter before it, a prepended mark the one after it, a
// control neither, a letter both its marks and the letters beside it not.
TEST(Graphemes, classEveryCodePointAsUnicodesData) {
    QHash<char32_t, QString> classes;
    QFile file(kUnicodeData + QStringLiteral("auxiliary/GraphemeBreakProperty.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << "unicode-data is not installed";
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).section(u'#', 0, 0).trimmed();
        if (line.isEmpty()) {
            continue;
        }
        const QString range = line.section(u';', 0, 0).trimmed();
        const QString name = line.section(u';', 1, 1).trimmed();
        const char32_t first = range.section(QStringLiteral(".."), 0, 0).toUInt(nullptr, 16);
        const char32_t last = range.contains(QStringLiteral(".."))
                                  ? range.section(QStringLiteral(".."), 1, 1).toUInt(nullptr, 16)
                                  : first;
        for (char32_t c = first; c <= last; ++c) {
            classes.insert(c, name);
        }
    }
    const QString letter = QStringLiteral("a");
    const QString mark = QString(QChar(0x0308));
    const auto joins = [](const QString &text, qsizetype at) { return !Graphemes::isBoundary(text, at); };
    int checked = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        const QString name = classes.value(c, QStringLiteral("Other"));
        const QString one = fromCodePoints({c});
        const qsizetype size = one.size();
        bool right = true;
        if (name == QStringLiteral("Extend") || name == QStringLiteral("SpacingMark") ||
            name == QStringLiteral("ZWJ")) {
            right = joins(letter + one, 1) && !joins(one + letter, size);
        } else if (name == QStringLiteral("Prepend")) {
            right = !joins(letter + one, 1) && joins(one + letter, size);
        } else if (name == QStringLiteral("Control") || name == QStringLiteral("CR") || name == QStringLiteral("LF")) {
            right = !joins(letter + one, 1) && !joins(one + mark, size);
        } else if (name == QStringLiteral("Regional_Indicator")) {
            right = joins(one + one, size) && !joins(one + one + one, 2 * size) && joins(one + mark, size);
        } else if (name == QStringLiteral("Other")) {
            right = !joins(letter + one, 1) && !joins(one + letter, size) && joins(one + mark, size);
        } else {
            continue;  // Hangul's classes: Unicode's cases and the cross-check with Qt have them
        }
        EXPECT_TRUE(right) << std::hex << uint(c) << " is " << name.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 1'000'000);
}

// Marks Unicode 15.0 added, which Qt 6.4's tables do not know: each joins the letter before it.
TEST(Graphemes, marksNewerThanQtsTablesJoinTheirLetter) {
    for (const char32_t mark : {0x0CF3U, 0x0ECEU, 0x10EFDU, 0x11241U, 0x11F00U, 0x11F03U, 0x11F34U, 0x11F3EU, 0x13440U,
                                0x13447U, 0x1E08FU, 0x1E4ECU}) {
        const QString text = QStringLiteral("a") + fromCodePoints({mark}) + QStringLiteral("b");
        expectBoundaries(text, {0, text.size() - 1, text.size()}, std::to_string(mark));
    }
}

// A consonant, a virama and the consonant after it are one character in the six scripts
// whose viramas link consonants (Unicode 15.1), with the marks that may lie between, whichever
// of the six each is of; a vowel sign, or a letter or virama of another script, ends it.
TEST(Graphemes, conjunctsAreOneCharacter) {
    const struct {
        const char *name;
        QList<char32_t> text;
        QList<qsizetype> boundaries;
    } cases[] = {
        {"ka virama ka", {0x0915, 0x094D, 0x0915}, {0, 3}},
        {"ka virama ta virama ya", {0x0915, 0x094D, 0x0924, 0x094D, 0x092F}, {0, 5}},
        {"two viramas", {0x0915, 0x094D, 0x094D, 0x0924}, {0, 4}},
        {"a joiner after the virama", {0x0915, 0x094D, 0x200D, 0x0924}, {0, 4}},
        {"a nukta before the virama", {0x0915, 0x093C, 0x094D, 0x0924}, {0, 4}},
        {"Bengali", {0x0995, 0x09CD, 0x09A4}, {0, 3}},
        {"Gujarati", {0x0A95, 0x0ACD, 0x0A95}, {0, 3}},
        {"Oriya", {0x0B15, 0x0B4D, 0x0B15}, {0, 3}},
        {"Telugu", {0x0C15, 0x0C4D, 0x0C15}, {0, 3}},
        {"Malayalam", {0x0D15, 0x0D4D, 0x0D15}, {0, 3}},
        {"no virama", {0x0915, 0x0924}, {0, 1, 2}},
        {"a vowel sign before the virama", {0x0915, 0x093F, 0x094D, 0x0924}, {0, 3, 4}},
        {"a Latin letter after the virama", {0x0915, 0x094D, 0x0061}, {0, 2, 3}},
        {"a virama after a Latin letter", {0x0061, 0x094D, 0x0924}, {0, 2, 3}},
        {"Tamil's virama", {0x0B95, 0x0BCD, 0x0B95}, {0, 2, 3}},
        {"Gurmukhi's virama", {0x0A15, 0x0A4D, 0x0A15}, {0, 2, 3}},
        {"a Gurmukhi letter after a Devanagari virama", {0x0915, 0x094D, 0x0A15}, {0, 2, 3}},
        {"a Gurmukhi virama after a Devanagari consonant", {0x0915, 0x0A4D, 0x0915}, {0, 2, 3}},
        {"a Bengali consonant after a Devanagari virama", {0x0915, 0x094D, 0x0995}, {0, 3}},
        {"a Bengali virama between Devanagari consonants", {0x0915, 0x09CD, 0x0915}, {0, 3}},
        {"a Bengali virama after a Devanagari one", {0x0915, 0x094D, 0x09CD, 0x0915}, {0, 4}},
        {"a Devanagari conjunct then a Bengali consonant", {0x0915, 0x094D, 0x0924, 0x094D, 0x0995}, {0, 5}},
    };
    for (const auto &c : cases) {
        expectBoundaries(fromCodePoints(c.text), c.boundaries, c.name);
    }
}

// The consonants a virama joins, as Unicode 15.1 lists them (DerivedCoreProperties.txt,
// Indic_Conjunct_Break=Consonant), of any of the six scripts. A virama joins nothing else but
// what joins any mark.
TEST(Graphemes, aViramaJoinsUnicodesConjunctConsonants) {
    const QList<std::pair<char32_t, char32_t>> consonants{
        {0x0915, 0x0939}, {0x0958, 0x095F}, {0x0978, 0x097F}, {0x0995, 0x09A8}, {0x09AA, 0x09B0}, {0x09B2, 0x09B2},
        {0x09B6, 0x09B9}, {0x09DC, 0x09DD}, {0x09DF, 0x09DF}, {0x09F0, 0x09F1}, {0x0A95, 0x0AA8}, {0x0AAA, 0x0AB0},
        {0x0AB2, 0x0AB3}, {0x0AB5, 0x0AB9}, {0x0AF9, 0x0AF9}, {0x0B15, 0x0B28}, {0x0B2A, 0x0B30}, {0x0B32, 0x0B33},
        {0x0B35, 0x0B39}, {0x0B5C, 0x0B5D}, {0x0B5F, 0x0B5F}, {0x0B71, 0x0B71}, {0x0C15, 0x0C28}, {0x0C2A, 0x0C39},
        {0x0C58, 0x0C5A}, {0x0D15, 0x0D3A},
    };
    const auto isConsonant = [&](char32_t c) {
        return std::any_of(consonants.begin(), consonants.end(),
                           [c](const auto &range) { return c >= range.first && c <= range.second; });
    };
    // Each script's first consonant and its virama.
    const struct {
        const char *name;
        char32_t consonant;
        char32_t virama;
    } scripts[] = {
        {"Devanagari", 0x0915, 0x094D}, {"Bengali", 0x0995, 0x09CD}, {"Gujarati", 0x0A95, 0x0ACD},
        {"Oriya", 0x0B15, 0x0B4D},      {"Telugu", 0x0C15, 0x0C4D},  {"Malayalam", 0x0D15, 0x0D4D},
    };
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        // Two code units before `c` (a mark, or a consonant and a virama), read in place.
        const auto encoded = QChar::fromUcs4(c);
        char16_t units[4] = {0x0308, 0x0308, encoded.chars[0], encoded.chars[1]};
        const qsizetype size = 2 + encoded.size();
        const bool joinsAnyMark = !Graphemes::isBoundary(QStringView(units, size), 2);
        for (const auto &script : scripts) {
            units[0] = char16_t(script.consonant);
            units[1] = char16_t(script.virama);
            if (Graphemes::isBoundary(QStringView(units, size), 2) == (joinsAnyMark || isConsonant(c))) {
                ADD_FAILURE() << script.name << " virama before " << std::hex << uint(c);
            }
        }
    }
}

// Which code points join the pictographs before them across a joiner.
TEST(Graphemes, pictographsAreUnicodesExtendedPictographic) {
    QFile file(kUnicodeData + QStringLiteral("emoji/emoji-data.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << "unicode-data is not installed";
    std::vector<bool> pictographic(0x110000, false);
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).section(u'#', 0, 0).trimmed();
        if (line.section(u';', 1, 1).trimmed() != QStringLiteral("Extended_Pictographic")) {
            continue;
        }
        const QString range = line.section(u';', 0, 0).trimmed();
        const char32_t first = range.section(QStringLiteral(".."), 0, 0).toUInt(nullptr, 16);
        const char32_t last = range.contains(QStringLiteral(".."))
                                  ? range.section(QStringLiteral(".."), 1, 1).toUInt(nullptr, 16)
                                  : first;
        for (char32_t c = first; c <= last; ++c) {
            pictographic[c] = true;
        }
    }
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        EXPECT_EQ(Graphemes::isExtendedPictographic(c), bool(pictographic[c])) << std::hex << uint(c);
    }
}

struct Emoji {
    const char *name;
    QString text;
    QList<qsizetype> inner;  // boundaries inside it (between two flags), from its start
};

const Emoji kEmoji[] = {
    {"thumb", QString::fromUtf8("\U0001F44D"), {}},
    {"skinTone", QString::fromUtf8("\U0001F44D\U0001F3FD"), {}},
    {"keycap", QString::fromUtf8("1\uFE0F\u20E3"), {}},
    {"rainbowFlag", QString::fromUtf8("\U0001F3F3\uFE0F\u200D\U0001F308"), {}},
    {"family", QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"), {}},
    {"twoFlags", QString::fromUtf8("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"), {4}},
    {"tagFlag", QString::fromUtf8("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F"), {}},
    {"kissWithSkinTones",
     QString::fromUtf8("\U0001F469\U0001F3FB\u200D\u2764\uFE0F\u200D\U0001F48B\u200D\U0001F468\U0001F3FC"),
     {}},
};

struct Script {
    const char *name;
    QString text;  // a word or two, ending in a letter or mark that an emoji does not join
};

const Script kScripts[] = {
    {"thai", QString::fromUtf8("สวัสดีครับ")},
    {"devanagari", QString::fromUtf8("नमस्ते दुनिया")},
    {"khmer", QString::fromUtf8("សួស្តី")},
    {"tibetan", QString::fromUtf8("བཀྲ་ཤིས་")},
    {"myanmar", QString::fromUtf8("မင်္ဂလာပါ")},
    {"sinhala", QString::fromUtf8("ආයුබෝවන්")},
    {"hebrew", QString::fromUtf8("שָׁלוֹם")},
    {"arabic", QString::fromUtf8("مَرْحَبًا")},
    {"chineseBesideLatin", QString::fromUtf8("你好 hello")},
};

// Each emoji holds together beside every script (Qt's finder parts them, and their
// surrogate pairs, beside Thai, Devanagari, Khmer, Tibetan, Myanmar and Sinhala), and
// the script's own characters part as they do beside Latin letters.
TEST(Graphemes, emojiHoldTogetherBesideEveryScript) {
    for (const Script &script : kScripts) {
        // The script's own clusters, read alone.
        const QList<qsizetype> own = boundariesOf(script.text);
        for (const Emoji &emoji : kEmoji) {
            for (const bool before : {false, true}) {
                const QString text = before ? emoji.text + script.text + emoji.text : script.text + emoji.text;
                const qsizetype emojiStart = before ? emoji.text.size() + script.text.size() : script.text.size();
                QList<qsizetype> expected;
                if (before) {
                    expected.append(0);
                    for (const qsizetype inner : emoji.inner) {
                        expected.append(inner);
                    }
                }
                const qsizetype offset = before ? emoji.text.size() : 0;
                for (const qsizetype at : own) {
                    expected.append(offset + at);
                }
                for (const qsizetype inner : emoji.inner) {
                    expected.append(emojiStart + inner);
                }
                expected.append(text.size());
                std::sort(expected.begin(), expected.end());
                expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
                expectBoundaries(text, expected,
                                 std::string(script.name) + " " + emoji.name + (before ? " around" : " after"));
            }
        }
    }
}

// A character longer than any stretch read: a chain of joined pictographs, a flag of
// thousands of tags, thousands of flags. Read back from any start it is known to hold.
TEST(Graphemes, longClustersAreReadFromAnyKnownStart) {
    const QString thumb = QString::fromUtf8("\U0001F44D");
    const QString chain = (thumb + QChar(0x200D)).repeated(2000) + thumb;
    const QString tags = QString::fromUtf8("\U0001F3F4") + QString::fromUtf8("\U000E0067").repeated(3000);
    const QString flags = QString::fromUtf8("\U0001F1E9\U0001F1EA").repeated(3000);
    for (const QString &one : {chain, tags}) {
        const QString text = QStringLiteral("ab") + one + QStringLiteral("cd");
        EXPECT_EQ(Graphemes::next(text, 2), 2 + one.size());
        for (const qsizetype position :
             {qsizetype(3), qsizetype(4), one.size() / 2, one.size() / 2 + 1, one.size() + 1}) {
            EXPECT_EQ(Graphemes::startAtOrBefore(text, position), 2);
            EXPECT_FALSE(Graphemes::isBoundary(text, position));
        }
    }
    // Flags pair from the start of their run, or from any start known to be a boundary.
    const QString text = QStringLiteral("a") + flags;
    for (const qsizetype position : {qsizetype(1000), qsizetype(1001), qsizetype(1002), qsizetype(1003)}) {
        const qsizetype expected = 1 + (position - 1) / 4 * 4;
        EXPECT_EQ(Graphemes::startAtOrBefore(text, position), expected) << position;
        EXPECT_EQ(Graphemes::startAtOrBefore(text, position, 1 + 400), expected) << position;
        EXPECT_EQ(Graphemes::isBoundary(text, position), position == expected) << position;
    }
}

// Stepping back over runs of flag letters, odd and even, beside what joins a flag or parts
// it, from the text's end or from a known start, meets the boundaries stepping forward finds.
TEST(Graphemes, stepBackOverFlagsAsForward) {
    const QString letter = QString::fromUtf8("\U0001F1E9");
    const QStringList before{QString(), QStringLiteral("a"), QString(QChar(0x0600)) /* prepended */,
                             QString::fromUtf8("\U0001F44D")};
    const QStringList after{QString(), QStringLiteral("b"), QString(QChar(0x0308)), QString(QChar(0x200D)),
                            QString::fromUtf8("\U0001F1E9\U0001F3FD")};
    for (int letters = 0; letters <= 9; ++letters) {
        for (const QString &start : before) {
            for (const QString &end : after) {
                const QString run = letter.repeated(letters);
                // Twice over: after a mark or a letter, flags pair again from the next run's start.
                for (const QString &text : {start + run + end, start + run + end + run + end}) {
                    expectBoundaries(text, boundariesOf(text),
                                     std::to_string(letters) + " letters " + text.toStdString());
                }
            }
        }
    }
}

// Where Qt's finder is right (texts without the scripts it parts emoji beside, and no flag
// right after a pictograph), both say the same of random texts of letters, marks, Hangul,
// line ends and emoji sequences.
TEST(Graphemes, agreeWithQtWhereQtIsRight) {
    const QStringList pieces{
        QStringLiteral("a"),
        QStringLiteral(" "),
        QStringLiteral("\r"),
        QStringLiteral("\n"),
        QString(QChar(0x0301)),  // combining acute
        QString::fromUtf8("é"),
        QString::fromUtf8("ب"),
        QString::fromUtf8("\u064E"),  // Arabic fatha
        QString::fromUtf8("你"),
        QString::fromUtf8("\u1100"),  // Hangul L
        QString::fromUtf8("\u1161"),  // V
        QString::fromUtf8("\u11A8"),  // T
        QString::fromUtf8("한"),      // LVT
        QString::fromUtf8("하"),      // LV
        QString::fromUtf8("\U0001F44D"),
        QString::fromUtf8("\U0001F3FD"),
        QString(QChar(0x200D)),
        QString(QChar(0xFE0F)),
        QString(QChar(0x20E3)),
        QStringLiteral("1"),
        QString::fromUtf8("\U0001F1E9"),
        QString::fromUtf8("\U0001F1EA"),
        QString::fromUtf8("\U000E0067"),
        QString::fromUtf8("\u2764"),
    };
    QRandomGenerator random(60'601);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int count = 1 + int(random.bounded(24));
        for (int i = 0; i < count; ++i) {
            const QString &piece = pieces[int(random.bounded(qsizetype(pieces.size())))];
            // Qt parts a flag that directly follows a pictograph ("👍🇩🇪").
            if (Graphemes::isRegionalIndicator(piece.toUcs4().constFirst()) && !text.isEmpty() &&
                Graphemes::isExtendedPictographic(text.toUcs4().constLast())) {
                text += u' ';
            }
            text += piece;
        }
        QList<qsizetype> qt{0};
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
            qt.append(at);
        }
        expectBoundaries(text, qt, text.toStdString());
        if (HasFailure()) {
            break;
        }
    }
}

}  // namespace
