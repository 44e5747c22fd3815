// Where the surfaces that show a text in part cut it: the bubble's fold, the pieces of
// "Show more" in both viewers, and the short starts (the list's preview, a reply's quote,
// the strips, a notification). None cuts inside an emoji, whatever script is around it.
#include <gtest/gtest.h>

#include <QFont>
#include <QString>

#include <algorithm>
#include <string>
#include <utility>

#include "ui/chats/one_line_snippet.h"
#include "ui/conversation/formatting/formatted_message.h"
#include "ui/conversation/formatting/message_fold.h"
#include "ui/conversation/long_text_viewer.h"
#include "utils/graphemes.h"
#include "utils/text_start.h"

namespace {

struct Emoji {
    const char *name;
    QString text;
    qsizetype inner = -1;  // a place inside it where one may cut (between two flags)
};

const Emoji kEmoji[] = {
    {"thumb", QString::fromUtf8("\U0001F44D")},
    {"skinTone", QString::fromUtf8("\U0001F44D\U0001F3FD")},
    {"keycap", QString::fromUtf8("1\uFE0F\u20E3")},
    {"rainbowFlag", QString::fromUtf8("\U0001F3F3\uFE0F\u200D\U0001F308")},
    {"family", QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466")},
    {"twoFlags", QString::fromUtf8("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7"), 4},
    {"tagFlag", QString::fromUtf8("\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F")},
};

struct Script {
    const char *name;
    QString word;
};

const Script kScripts[] = {
    {"thai", QString::fromUtf8("สวัสดีครับ")},
    {"devanagari", QString::fromUtf8("नमस्ते")},
    {"khmer", QString::fromUtf8("សួស្តី")},
    {"tibetan", QString::fromUtf8("བཀྲ་ཤིས་")},
    {"hebrew", QString::fromUtf8("שָׁלוֹם")},
    {"arabic", QString::fromUtf8("مَرْحَبًا")},
    {"chineseBesideLatin", QString::fromUtf8("你好hello")},
};

// Words of a script and an emoji after each, without spaces (Thai is written so), to at
// least `length` code units; where each emoji lies.
struct Mixed {
    QString text;
    QList<std::pair<qsizetype, qsizetype>> emoji;
    qsizetype inner = -1;

    Mixed(const Script &script, const Emoji &one, qsizetype length) : inner(one.inner) {
        while (text.size() < length) {
            text += script.word;
            emoji.append({text.size(), text.size() + one.text.size()});
            text += one.text;
        }
    }
    // Whether a cut at `position` parts an emoji.
    bool partsEmoji(qsizetype position) const {
        const auto after =
            std::partition_point(emoji.begin(), emoji.end(), [&](const auto &span) { return span.second <= position; });
        return after != emoji.end() && position > after->first && position != after->first + inner;
    }
};

class Cuts : public ::testing::TestWithParam<std::pair<Script, Emoji>> {
protected:
    std::string name() const { return std::string(GetParam().first.name) + " " + GetParam().second.name; }
};

// Every position: the start of the character at it, and where a stretch from the text's
// start is cut there.
TEST_P(Cuts, everyPositionFallsBetweenEmoji) {
    const Mixed mixed(GetParam().first, GetParam().second, 3000);
    for (qsizetype position = 0; position <= mixed.text.size(); ++position) {
        for (const qsizetype cut :
             {Graphemes::startAtOrBefore(mixed.text, position), TextStart::cutAtOrBefore(mixed.text, position)}) {
            ASSERT_LE(cut, position);
            ASSERT_GT(cut, position - 60) << name();
            ASSERT_FALSE(mixed.partsEmoji(cut)) << name() << ": " << position << " cut at " << cut;
        }
    }
}

// The pieces "Show more" lays a paragraph out in, in the formatted viewer and the plain
// one (its pieces and the breaks of its long lines), and the bubble's fold.
TEST_P(Cuts, piecesAndTheFoldFallBetweenEmoji) {
    const Mixed mixed(GetParam().first, GetParam().second, 5 * LongTextViewer::kLongestLine);
    FormattedMessageLayout layout(mixed.text, Qt::black, 16, false, FormattedMessageLayout::Fold::never);
    const QList<FormattedMessageLayout::BlockInfo> blocks = layout.blockInfo();
    ASSERT_EQ(blocks.size(), 1);
    ASSERT_GE(blocks[0].pieceStarts.size(), 4) << name();
    for (const int start : blocks[0].pieceStarts) {
        EXPECT_FALSE(mixed.partsEmoji(start)) << name() << ": a piece starts at " << start;
    }

    qsizetype next = 0;
    const QString shown = LongTextViewer::piece(mixed.text, 0, next);
    EXPECT_EQ(QString(shown).remove(u'\n'), mixed.text.left(next));
    qsizetype breaks = 0;
    for (qsizetype at = shown.indexOf(u'\n'); at >= 0; at = shown.indexOf(u'\n', at + 1), ++breaks) {
        EXPECT_FALSE(mixed.partsEmoji(at - breaks)) << name() << ": a line is broken at " << at - breaks;
    }
    EXPECT_GE(breaks, 4) << name();

    for (qsizetype limit = 100; limit < 600; limit += 7) {
        const MessageFold::Folded folded = MessageFold::fold(mixed.text, limit);
        ASSERT_TRUE(folded.folded);
        EXPECT_FALSE(mixed.partsEmoji(folded.shownLength)) << name() << ": folded at " << folded.shownLength;
    }
}

// The short starts of a message: a notification's body and a reply's quote, the strips
// above the composer, the conversation list's preview.
TEST_P(Cuts, shortStartsEndBetweenEmoji) {
    const Mixed mixed(GetParam().first, GetParam().second, 1200);
    const QChar ellipsis(0x2026);
    for (qsizetype length = 1; length <= 400; ++length) {
        for (const QString &start : {TextStart::of(mixed.text, length), OneLineSnippet::of(mixed.text, length)}) {
            ASSERT_TRUE(start.endsWith(ellipsis));
            const qsizetype shown = start.size() - 1;
            ASSERT_LE(shown, length);
            EXPECT_TRUE(mixed.text.startsWith(QStringView(start).first(shown))) << name();
            EXPECT_FALSE(mixed.partsEmoji(shown)) << name() << ": " << length << " ends at " << shown;
        }
    }
    QFont font;
    font.setPixelSize(14);
    const QString preview = buildFormattedPreview(mixed.text, font, Qt::black).text;
    EXPECT_LT(preview.size(), mixed.text.size());
    EXPECT_TRUE(mixed.text.startsWith(preview)) << name();
    EXPECT_FALSE(mixed.partsEmoji(preview.size())) << name() << ": the preview ends at " << preview.size();
}

std::vector<std::pair<Script, Emoji>> everyScriptWithEveryEmoji() {
    std::vector<std::pair<Script, Emoji>> cases;
    for (const Script &script : kScripts) {
        for (const Emoji &emoji : kEmoji) {
            cases.emplace_back(script, emoji);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(ScriptsAndEmoji, Cuts, ::testing::ValuesIn(everyScriptWithEveryEmoji()),
                         [](const auto &param) {
                             return std::string(param.param.first.name) + "_" + param.param.second.name;
                         });

// A long text in a script written without spaces, one emoji at the fold's limit: the
// bubble shows the whole emoji or none of it, not its first half and "…".
TEST(Fold, showsAWholeEmojiAtItsLimit) {
    for (const QString &letter : {QString::fromUtf8("ก"), QString::fromUtf8("क")}) {
        for (const QString &emoji : {QString::fromUtf8("\U0001F44D"), QString::fromUtf8("\U0001F44D\U0001F3FD")}) {
            const QString text = letter.repeated(MessageFold::kMaxCharacters - 1) + emoji;
            const MessageFold::Folded folded = MessageFold::fold(text);
            ASSERT_TRUE(folded.folded);
            EXPECT_EQ(folded.shownLength, MessageFold::kMaxCharacters - 1) << emoji.size();
        }
    }
}

// One character longer than a piece (thousands of joined emoji, a flag of thousands of
// tags) is cut where a code point starts: never between the halves of a surrogate pair,
// and never so that a piece or a start is empty.
TEST(LongCharacters, areCutWhereACodePointStarts) {
    const QString thumb = QString::fromUtf8("\U0001F44D");
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"joinedThumbs", (thumb + QChar(0x200D)).repeated(1999) + thumb},
        {"tagFlag", QString::fromUtf8("\U0001F3F4") + QString::fromUtf8("\U000E0067").repeated(2999) +
                        QString::fromUtf8("\U000E007F")},
    };
    const auto partsPair = [](const QString &text, qsizetype at) {
        return at > 0 && at < text.size() && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate();
    };
    for (const auto &c : cases) {
        FormattedMessageLayout layout(c.text, Qt::black, 16, false, FormattedMessageLayout::Fold::never);
        const QList<int> starts = layout.blockInfo()[0].pieceStarts;
        ASSERT_GE(starts.size(), 2) << c.name;
        for (qsizetype i = 0; i < starts.size(); ++i) {
            EXPECT_FALSE(partsPair(c.text, starts[i])) << c.name << ": a piece starts at " << starts[i];
            if (i > 0) {
                EXPECT_GT(starts[i], starts[i - 1]) << c.name;
            }
        }

        qsizetype next = 0;
        const QString shown = LongTextViewer::piece(c.text, 0, next);
        qsizetype breaks = 0;
        for (qsizetype at = shown.indexOf(u'\n'); at >= 0; at = shown.indexOf(u'\n', at + 1), ++breaks) {
            EXPECT_FALSE(partsPair(c.text, at - breaks)) << c.name << ": a line is broken at " << at - breaks;
        }
        EXPECT_GT(breaks, 0) << c.name;

        for (const qsizetype length : {1, 2, 3, 100, 101, 4097}) {
            const QString start = TextStart::of(c.text, length);
            const qsizetype shownLength = start.size() - 1;
            EXPECT_FALSE(partsPair(c.text, shownLength)) << c.name << " " << length;
            if (length > 1) {
                EXPECT_GT(shownLength, 0) << c.name << " " << length;
            }
            EXPECT_FALSE(partsPair(c.text, OneLineSnippet::of(c.text, length).size() - 1)) << c.name << " " << length;
        }
        for (const qsizetype limit : {101, 1001, 4097}) {
            const qsizetype shownLength = MessageFold::fold(c.text, limit).shownLength;
            EXPECT_FALSE(partsPair(c.text, shownLength)) << c.name << " folded at " << limit;
            EXPECT_GT(shownLength, 0) << c.name << " folded at " << limit;
        }
    }
}

// The plain viewer breaks a line longer than it shows after the last space before its
// limit: no word is split in two lines.
TEST(PlainViewer, breaksLongLinesBetweenWords) {
    const struct {
        const char *name;
        QString text;
    } cases[] = {
        {"words", QStringLiteral("the review comes before ").repeated(4000)},
        {"words of many lengths", QStringLiteral("a bb ccc dddd eeeee ffffff ggggggg ").repeated(1500)},
        {"emoji between words", QString::fromUtf8("นี่คือ \U0001F44D\U0001F3FD ข้อความ ").repeated(3000)},
    };
    for (const auto &c : cases) {
        for (qsizetype from = 0; from < c.text.size();) {
            qsizetype next = 0;
            const QString shown = LongTextViewer::piece(c.text, from, next);
            ASSERT_GT(next, from);
            qsizetype breaks = 0;
            qsizetype lineStart = 0;
            for (qsizetype at = shown.indexOf(u'\n'); at >= 0; at = shown.indexOf(u'\n', at + 1), ++breaks) {
                EXPECT_LE(at - lineStart, LongTextViewer::kLongestLine) << c.name;
                EXPECT_EQ(shown[at - 1], u' ') << c.name << ": a line is broken at " << from + at - breaks;
                lineStart = at + 1;
            }
            EXPECT_GT(breaks, 0) << c.name;
            // The piece itself ends a line of the view.
            if (next < c.text.size()) {
                EXPECT_EQ(c.text[next - 1], u' ') << c.name << ": a piece ends at " << next;
            }
            from = next;
        }
    }
}

}  // namespace
