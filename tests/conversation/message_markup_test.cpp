// The message markup: segments, inline runs, previews and the highlighter.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QRegularExpression>

#include "ui/conversation/formatting/code_highlighter.h"
#include "ui/conversation/formatting/formatted_message.h"
#include "ui/conversation/formatting/message_markup.h"
#include "ui/emoji/emoji_font.h"

namespace {

using MessageMarkup::Run;
using MessageMarkup::RunStyle;
using MessageMarkup::Segment;

// Runs written compactly: "b:a" is bold "a", "p: " plain " ", "c:x" code, "i:", "s:", "l:" link.
QString describe(const QList<Run> &runs) {
    QStringList parts;
    for (const Run &run : runs) {
        // Starts as "p" so that a style the switch does not list still prints as plain.
        const char *tag = "p";
        switch (run.style) {
            case RunStyle::plain:
                tag = "p";
                break;
            case RunStyle::code:
                tag = "c";
                break;
            case RunStyle::bold:
                tag = "b";
                break;
            case RunStyle::italic:
                tag = "i";
                break;
            case RunStyle::strike:
                tag = "s";
                break;
            case RunStyle::link:
                tag = "l";
                break;
        }
        // Run text is written verbatim, blanks and line breaks included, and runs are joined by
        // "|". For example, bold "a" followed by plain " *b*" gives "b:a|p: *b*".
        parts << QString::fromLatin1(tag) + u':' + run.text;
    }
    return parts.join(u'|');
}

// The name becomes the gtest parameter name through the generator at the end of the instantiation,
// so it may hold only letters, digits and underscores.
struct RunCase {
    const char *name;
    QString text;
    QString runs;
};

class InlineRuns : public ::testing::TestWithParam<RunCase> {};

// The input text is streamed on failure, so a failing case shows what was typed.
TEST_P(InlineRuns, matchTheMarkupAsTyped) {
    EXPECT_EQ(describe(MessageMarkup::inlineRuns(GetParam().text)), GetParam().runs) << GetParam().text.toStdString();
}

// The cases pin the delimiter rules: a marker opens only at the start or after a delimiter,
// content may not begin or end with white space, doubled markers stay literal, and code or links
// inside emphasis stay part of the emphasised text.
INSTANTIATE_TEST_SUITE_P(
    Markup, InlineRuns,
    ::testing::Values(
        RunCase{"plain", "hello", "p:hello"},
        RunCase{"one_blank_between_two_bold_runs_keeps_the_second_literal", "*a* *b*", "b:a|p: *b*"},
        RunCase{"two_blanks_make_both_bold", "*a*  *b*", "b:a|p:  |b:b"},
        RunCase{"no_delimiter_before_the_marker", "x*a*", "p:x*a*"},
        RunCase{"snake_case_stays_literal", "snake_case_name", "p:snake_case_name"},
        RunCase{"brackets_stay_plain_around_bold", "(*a*)", "p:(|b:a|p:)"},
        RunCase{"full_stop_after_bold", "*a*.", "b:a|p:."}, RunCase{"doubled_markers_stay_literal", "**a**", "p:**a**"},
        RunCase{"blank_after_opening_marker", "* a*", "p:* a*"},
        RunCase{"blank_before_closing_marker", "*a *", "p:*a *"},
        RunCase{"italic_and_strike", "_it_ ~gone~", "i:it|p: |s:gone"},
        RunCase{"emphasis_spans_lines", "*two\nlines*", "b:two\nlines"},
        RunCase{"inline_code", "run `ls -l` now", "p:run |c:ls -l|p: now"},
        RunCase{"code_inside_bold_shows_its_backticks_in_bold", "*see `x`*", "b:see `x`"},
        RunCase{"link_inside_bold_is_no_link", "*go http://a.test*", "b:go http://a.test"},
        RunCase{"link_takes_the_full_stop", "see https://a.test/x.", "p:see |l:https://a.test/x."},
        RunCase{"scheme_in_any_case", "HTTPS://A.test", "l:HTTPS://A.test"},
        RunCase{"link_stops_at_brackets", "(http://a.test)", "p:(|l:http://a.test|p:)"},
        // "$" is the very end: a bold run before a final line break has no delimiter after it.
        RunCase{"end_anchor_is_not_before_a_final_line_break", "*a*\n", "b:a|p:\n"},
        RunCase{"end_anchor_at_the_very_end", "x *a*", "p:x |b:a"},
        // White space is Unicode white space: a no-break space delimits, a letter does not.
        RunCase{"no_break_space_delimits", QString::fromUtf8("x\u00A0*a*"), QString::fromUtf8("p:x\u00A0|b:a")},
        RunCase{"ideographic_space_cannot_open_content", QString::fromUtf8("*\u3000a*"),
                QString::fromUtf8("p:*\u3000a*")},
        RunCase{"non_ascii_letter_is_not_a_delimiter", QString::fromUtf8("é*a*"), QString::fromUtf8("p:é*a*")},
        RunCase{"empty", "", "p:"}),
    [](const ::testing::TestParamInfo<RunCase> &param) { return std::string(param.param.name); });

// The text before a fence keeps its own line break ("before\n"), the code loses the line breaks
// around it, the language keeps its case, and the break after the closing fence starts the next
// text segment ("\nafter").
TEST(MessageSegments, splitFencedCodeFromTextAndDropOneTrailingLineBreak) {
    const QList<Segment> segments =
        MessageMarkup::parseSegments(QStringLiteral("before\n```Python\nprint(1)\n```\nafter"));
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments[0], (Segment{Segment::Kind::text, QStringLiteral("before\n"), {}}));
    EXPECT_EQ(segments[1], (Segment{Segment::Kind::code, QStringLiteral("print(1)"), QStringLiteral("Python")}));
    EXPECT_EQ(segments[2], (Segment{Segment::Kind::text, QStringLiteral("\nafter"), {}}));

    // An empty text gives no segments at all, unlike inlineRuns, which gives one empty plain run.
    EXPECT_TRUE(MessageMarkup::parseSegments(QString()).isEmpty());
    // Carriage return and line feed pairs are stripped like single line feeds, and a fence with no
    // language word leaves the language a null string.
    const QList<Segment> crlf = MessageMarkup::parseSegments(QStringLiteral("```\r\na\r\n```"));
    ASSERT_EQ(crlf.size(), 1);
    EXPECT_EQ(crlf[0].text, QStringLiteral("a"));
    EXPECT_EQ(crlf[0].language, QString());
    const QList<Segment> sameLine = MessageMarkup::parseSegments(QStringLiteral("```\ncode```"));
    ASSERT_EQ(sameLine.size(), 1);
    EXPECT_EQ(sameLine[0].text, QStringLiteral("code")) << "the closing fence may follow the code";
}

TEST(MessageSegments, aCodeBlockOfAnyLengthIsOneBlock) {
    // The line is repeated ten thousand times, and chopped(1) removes the last line break so that
    // code equals exactly what the code segment should hold. The "*not bold*" text checks that
    // markers inside code are not read as emphasis.
    const QString code = QStringLiteral("    total += values[i] * 2;  // *not bold*\n").repeated(10000).chopped(1);
    const QString text = QStringLiteral("The loop:\n```cpp\n") + code + QStringLiteral("\n```\nend ```");
    const QList<Segment> segments = MessageMarkup::parseSegments(text);
    ASSERT_EQ(segments.size(), 3);
    EXPECT_EQ(segments[1], (Segment{Segment::Kind::code, code, QStringLiteral("cpp")}));
    EXPECT_EQ(segments[2].text, QStringLiteral("\nend ```")) << "a fence with nothing after it closes nothing";
    // The preview puts the block on one line, joins its lines with single blanks, and keeps the
    // markers and the unclosed fence as written.
    const QString preview = MessageMarkup::previewSource(text);
    EXPECT_TRUE(preview.startsWith(QStringLiteral("The loop: total += values[i] * 2;  // *not bold* total +=")));
    EXPECT_TRUE(preview.endsWith(QStringLiteral("*not bold* end ```")));
}

TEST(MessageSegments, aFenceOnOneLineIsNoCodeBlock) {
    // Without a line break after the opening fence there is no block. inlineRuns then pairs the
    // innermost backticks, leaving two literal backticks on each side.
    const QList<Segment> segments = MessageMarkup::parseSegments(QStringLiteral("```code```"));
    ASSERT_EQ(segments.size(), 1);
    EXPECT_EQ(segments[0].kind, Segment::Kind::text);
    EXPECT_EQ(describe(MessageMarkup::inlineRuns(segments[0].text)), QStringLiteral("p:``|c:code|p:``"));
    // The language word is ASCII: a non-ASCII letter before the line break is no fence.
    EXPECT_EQ(MessageMarkup::parseSegments(QString::fromUtf8("```pythön\nx\n```")).first().kind, Segment::Kind::text);
}

// The fence finder reads the text once; what it finds is what the code block pattern finds.
TEST(MessageSegments, theFenceFinderFindsWhatTheCodeBlockPatternMatches) {
    // Each text is read both by the fence finder and by the pattern, and the two lists of blocks
    // must match field by field.
    const QString texts[] = {
        QStringLiteral("a\n```py\nx = 1\n```\nb"),
        QStringLiteral("````\ncode\n````"),                  // the fence opens at the second backtick
        QStringLiteral("```a b\nno\n```\n```ok\nyes```"),    // a blank ends no language word
        QStringLiteral("```py\r x\n```\n```\r\ncr\r\n```"),  // a carriage return alone opens nothing
        QStringLiteral("```snake_case9\nx```"),
        QStringLiteral("```\n```\n```\n```\n```\n"),  // fences side by side, the last one unclosed
        QStringLiteral("```\nnever closed"),
        QStringLiteral("text ``` in a line ```\nthen\n```"),
        QStringLiteral("``"),
        QString(),
    };
    for (const QString &text : texts) {
        QList<MessageMarkup::CodeBlock> found;
        // Each search resumes at the previous block's end, so blocks never overlap, just as
        // globalMatch resumes after each match.
        for (auto block = MessageMarkup::nextCodeBlock(text, 0); block;
             block = MessageMarkup::nextCodeBlock(text, block->end)) {
            found.append(*block);
        }
        QList<MessageMarkup::CodeBlock> matched;
        for (auto it = MessageMarkup::codeBlockPattern().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // Group 1 is the language and group 2 the code, in the order of the CodeBlock fields:
            // start, end, language, code.
            matched.append({m.capturedStart(), m.capturedEnd(), m.captured(1), m.captured(2)});
        }
        // The ASSERT returns from the test when the counts differ, so the index loop below never
        // reads past either list.
        ASSERT_EQ(found.size(), matched.size()) << text.toStdString();
        for (qsizetype i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].start, matched[i].start) << text.toStdString();
            EXPECT_EQ(found[i].end, matched[i].end) << text.toStdString();
            EXPECT_EQ(found[i].language, matched[i].language) << text.toStdString();
            EXPECT_EQ(found[i].code, matched[i].code) << text.toStdString();
        }
    }
}

struct PreviewCase {
    const char *name;
    QString text;
    QString preview;
};

class Preview : public ::testing::TestWithParam<PreviewCase> {};

TEST_P(Preview, readsAsOneLine) {
    EXPECT_EQ(MessageMarkup::previewSource(GetParam().text), GetParam().preview);
}

// The cases show line breaks and indentation collapsing to one blank, fences dropped along with
// their language word, backticks removed, emphasis markers kept and outer white space trimmed.
INSTANTIATE_TEST_SUITE_P(
    Markup, Preview,
    ::testing::Values(PreviewCase{"lines_joined_by_one_blank", "first\n\n    second", "first second"},
                      PreviewCase{"code_block_on_one_line", "```js\n  let a;\n  let b;\n```", "let a; let b;"},
                      PreviewCase{"inline_code_loses_its_backticks", "use `git` now", "use git now"},
                      PreviewCase{"emphasis_markers_stay_for_styling", "*hi*\nthere", "*hi* there"},
                      PreviewCase{"trimmed", "  \n x \n ", "x"}),
    [](const ::testing::TestParamInfo<PreviewCase> &param) { return std::string(param.param.name); });

// The markers are removed from the shown text, so "Bold see " is nine characters long and the link
// starts at index 9; position 10 lies inside it.
TEST(FormattedPreview, keepsEmphasisAndLinksStyledInTheTextColour) {
    const QColor grey(0x88, 0x88, 0x88);
    const FormattedText preview =
        buildFormattedPreview(QStringLiteral("*Bold* see http://a.test and `code`"), QFont(), grey);
    EXPECT_EQ(preview.text, QStringLiteral("Bold see http://a.test and code"));
    ASSERT_EQ(preview.links.size(), 1);
    EXPECT_EQ(preview.linkAt(10), QStringLiteral("http://a.test"));
    // Set from the range that starts at 0, which must cover the four letters of "Bold" with a
    // demi-bold weight. If several ranges start at 0, the last one decides.
    bool boldSeen = false;
    for (const QTextLayout::FormatRange &range : preview.formats) {
        if (range.start == 0) {
            boldSeen = range.length == 4 && range.format.fontWeight() == QFont::DemiBold;
        }
        // Every underlined range is taken as a link, and each must use the grey passed in rather
        // than a separate link colour.
        if (range.format.fontUnderline()) {
            EXPECT_EQ(range.format.foreground().color(), grey) << "links take the preview's colour";
        }
    }
    EXPECT_TRUE(boldSeen);
}

// Inline code is found by reading the text, not by the pattern: both agree on every text
// of backticks, letters, blanks and line breaks.
TEST(InlineCode, isFoundAsItsPatternFindsIt) {
    // The backtick appears twice, so it is drawn twice as often as the letter, the blank or the
    // line break.
    const QString alphabet = QStringLiteral("``a \n");
    // A fixed seed makes the three thousand texts the same on every run, so a failure can be
    // reproduced.
    quint32 seed = 7;
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // The length is the seed modulo 24, from 0 to 23 characters, so empty texts are among the
        // cases.
        for (int i = 0, length = int(seed % 24); i < length; ++i) {
            // A linear congruential step. The character index comes from bits 16 and up, because
            // the low bits of such a generator repeat with short periods.
            seed = seed * 1664525 + 1013904223;
            text += alphabet.at(int((seed >> 16) % alphabet.size()));
        }
        // One more step after each text, so the next length comes from a fresh state rather than
        // from the state that chose the last character.
        seed = seed * 1664525 + 1013904223;
        QList<MessageMarkup::Run> expected;
        qsizetype end = 0;
        // The expected runs are built from the pattern: plain text for each gap before a match,
        // then a code run holding the match's group 1.
        for (auto it = MessageMarkup::inlineCodePattern().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedStart() > end) {
                expected.append({RunStyle::plain, text.mid(end, m.capturedStart() - end)});
            }
            expected.append({RunStyle::code, m.captured(1)});
            end = m.capturedEnd();
        }
        // Text after the last match stays plain. A text with no match at all, even an empty one,
        // becomes one plain run, just as inlineRuns gives "p:" for empty input.
        if (end < text.size() || expected.isEmpty()) {
            expected.append({RunStyle::plain, text.mid(end)});
        }
        // The ASSERT stops at the first text that differs, so only that text is reported.
        ASSERT_EQ(describe(MessageMarkup::inlineRuns(text)), describe(expected)) << text.toStdString();
    }
}

// The padded text adds two empty lines before the block and a line of blanks after it. Both texts
// must lay out to the same nonzero height at width 300.
TEST(FormattedMessage, blankLinesAroundACodeBlockTakeNoRoomAndAnEmptyTextIsEmpty) {
    FormattedMessageLayout alone(QStringLiteral("```\nx\n```"), Qt::black, 16, false);
    FormattedMessageLayout padded(QStringLiteral("\n\n```\nx\n```\n  \n"), Qt::black, 16, false);
    EXPECT_GT(alone.layout(300), 0);
    EXPECT_DOUBLE_EQ(padded.layout(300), alone.layout(300));
    FormattedMessageLayout empty(QString(), Qt::black, 16, false);
    EXPECT_TRUE(empty.isEmpty());
    // An empty text reports isEmpty and lays out to zero height.
    EXPECT_DOUBLE_EQ(empty.layout(300), 0);
}

TEST(FormattedMessage, findsTheLinkUnderAPoint) {
    FormattedMessageLayout layout(QStringLiteral("http://a.test/long/path"), Qt::black, 16, false);
    // Laid out at width 400 before hit testing, so the link sits on one line at the top left.
    layout.layout(400);
    EXPECT_EQ(layout.linkAt(QPointF(5, 5)), QStringLiteral("http://a.test/long/path"));
    // A point 200 pixels down lies below the single line of text.
    EXPECT_EQ(layout.linkAt(QPointF(5, 200)), std::nullopt);
    // firstLink is static, needs no layout and returns the earliest link in the text.
    EXPECT_EQ(FormattedMessageLayout::firstLink(QStringLiteral("a http://x.test b https://y.test")),
              QStringLiteral("http://x.test"));
}

// Emoji in text are laid out as cells as wide as the colour font draws them, and what
// follows them keeps its place: a link after them is found where it is drawn.
TEST(FormattedMessage, emojiTakeTheirOwnWidthAndWhatFollowsStaysInPlace) {
    const QString emoji = QString::fromUtf8("\U0001F44D");
    const QString joined = QString::fromUtf8("\U0001F469\u200D\U0001F4BB");  // one cluster of five code units
    FormattedMessageLayout layout(emoji + emoji + joined + QStringLiteral(" http://a.test"), Qt::black, 16, false);
    layout.layout(1000);
    QFont font;
    font.setPixelSize(16);
    // Emoji widths come from the colour font at 16 pixels and the rest from the default font at
    // the same size. The natural width must agree within 2 pixels.
    const qreal emojiWidth = 2 * EmojiFont::textAdvance(emoji, 16) + EmojiFont::textAdvance(joined, 16);
    const qreal expected = emojiWidth + QFontMetricsF(font).horizontalAdvance(QStringLiteral(" http://a.test"));
    EXPECT_NEAR(layout.naturalWidth(), expected, 2);
    // Thirty pixels past the emoji lands inside the link after the blank. Half the emoji width
    // lands on the emoji themselves, where there is no link.
    EXPECT_EQ(layout.linkAt(QPointF(emojiWidth + 30, 8)), QStringLiteral("http://a.test"));
    EXPECT_EQ(layout.linkAt(QPointF(emojiWidth / 2, 8)), std::nullopt);
}

// The values check each size inside its range and past its limits.
TEST(FormattedMessage, clampsCodeAndLabelSizes) {
    EXPECT_DOUBLE_EQ(FormattedMessageLayout::codeFontSize(16), 15);
    EXPECT_DOUBLE_EQ(FormattedMessageLayout::codeFontSize(30), 16);
    EXPECT_DOUBLE_EQ(FormattedMessageLayout::codeFontSize(8), 11);
    EXPECT_DOUBLE_EQ(FormattedMessageLayout::labelFontSize(14), 11);
    EXPECT_DOUBLE_EQ(FormattedMessageLayout::labelFontSize(4), 10);
}

// Tokens written as "class:text".
QStringList tokens(const QString &code, const QString &language) {
    // Each token prints as its class and the slice of code it covers, in the order the highlighter
    // returns them.
    QStringList out;
    for (const CodeHighlighter::Token &token : CodeHighlighter::highlight(code, language)) {
        out << token.className + u':' + code.mid(token.start, token.length);
    }
    return out;
}

struct HighlightCase {
    const char *name;
    QString language;
    QString code;
    QStringList expected;
};

class Highlight : public ::testing::TestWithParam<HighlightCase> {};

TEST_P(Highlight, namesTokensWithTheStyleTablesClasses) {
    EXPECT_EQ(tokens(GetParam().code, GetParam().language), GetParam().expected);
}

// Language names vary in case and form ("Python", "ts", "bash"), and an unknown or empty language
// gives no tokens. Because whole lists are compared, text that is not listed, such as operators,
// brackets and ordinary names, must produce no token.
INSTANTIATE_TEST_SUITE_P(
    Markup, Highlight,
    ::testing::Values(
        HighlightCase{"python",
                      "Python",
                      "def f(x):  # add\n    return 'a' + 1",
                      {"keyword:def", "title:f", "comment:# add", "keyword:return", "string:'a'", "number:1"}},
        HighlightCase{"shell",
                      "bash",
                      "echo \"$HOME\" $1 # done",
                      {"built_in:echo", "string:\"$HOME\"", "variable:$1", "comment:# done"}},
        HighlightCase{"javascript", "ts", "const a = null; // x", {"keyword:const", "literal:null", "comment:// x"}},
        HighlightCase{"json", "json", "{\"k\": [1, true]}", {"attr:\"k\"", "number:1", "literal:true"}},
        HighlightCase{"cpp",
                      "cpp",
                      "#include <x>\nint main() { return 0; }",
                      {"meta:#include <x>", "type:int", "keyword:return", "number:0"}},
        HighlightCase{
            "sql_any_case", "sql", "SELECT id FROM t -- all", {"keyword:SELECT", "keyword:FROM", "comment:-- all"}},
        HighlightCase{"yaml", "yaml", "key: true\n- name: x", {"attr:key", "literal:true", "attr:name"}},
        HighlightCase{"html",
                      "html",
                      "<a href=\"/x\">t</a><!-- c -->",
                      {"name:a", "attr:href", "string:\"/x\"", "name:a", "comment:<!-- c -->"}},
        HighlightCase{"unknown_language_is_plain", "brainfood", "if x then y", {}},
        HighlightCase{"no_language_is_plain", "", "if x", {}}),
    [](const ::testing::TestParamInfo<HighlightCase> &param) { return std::string(param.param.name); });

// Both themes need a root colour, a root background and an entry for each common class listed,
// looked up by name. The dark theme's background is also pinned to one colour.
TEST(CodeThemes, carryARootEntryAndTheCommonClasses) {
    for (const CodeTheme *theme : {&CodeTheme::atomOneDark(), &CodeTheme::github()}) {
        EXPECT_TRUE(theme->rootColor().has_value());
        EXPECT_TRUE(theme->rootBackground().has_value());
        for (const char *name :
             {"keyword", "string", "comment", "number", "literal", "built_in", "title", "attr", "meta"}) {
            EXPECT_NE(theme->find(QLatin1String(name)), nullptr) << name;
        }
    }
    EXPECT_EQ(*CodeTheme::atomOneDark().rootBackground(), QColor(0x28, 0x2c, 0x34));
}

}  // namespace
