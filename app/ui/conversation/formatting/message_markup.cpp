/*
 * Recognizes the light markup of message text without running the block expression. Code blocks
 * are found by a forward scan: nextOpeningFence finds an opening fence, and the first "```" after
 * it closes the block. parseSegmentViews and parseSegments cut a text into text and code segments
 * from those spans. Within one text segment, inlineMatches gathers candidates from a hand scan for
 * inline code and from the emphasis and link expressions, then keeps the non-overlapping ones,
 * which inlineRuns turns into styled runs. Expressions are built through compile, which puts the
 * shared white-space characters wherever a pattern says "WS", and each is held in a function-local
 * static.
 */
#include "ui/conversation/formatting/message_markup.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace MessageMarkup {

namespace {

// The characters JavaScript-style \s matches: ASCII spaces and line breaks, and the
// Unicode space separators, line and paragraph separators and the byte-order mark.
const QString kWhite = QStringLiteral(
    "\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}");

// Every "WS" becomes the white-space characters, so a pattern writes [WS] or [^WS] for a class.
// The assertion shows the pattern's error while Q_ASSERT_X is active.
QRegularExpression compile(QString pattern, QRegularExpression::PatternOptions options = {}) {
    pattern.replace(QStringLiteral("WS"), kWhite);
    QRegularExpression expression(pattern, options);
    Q_ASSERT_X(expression.isValid(), "MessageMarkup", qPrintable(expression.errorString()));
    return expression;
}

// The marker comes in already escaped, since it also goes inside character classes. In "say *hi*
// now", group 1 is the space before the opening marker, group 2 is "hi", and group 3 is the space
// after. Group 2 neither starts nor ends with white space and holds no marker, so "* hi *" stays
// literal.
QRegularExpression emphasis(const QString &marker) {
    // (^|[\s(>])M([^\sM](?:[^M]*[^\sM])?)M([\s)<.,!?;:]|$)
    return compile(QStringLiteral("(^|[WS(>])") + marker + QStringLiteral("([^WS") + marker + QStringLiteral("](?:[^") +
                   marker + QStringLiteral("]*[^WS") + marker + QStringLiteral("])?)") + marker +
                   QStringLiteral("([WS)<.,!?;:]|\\z)"));
}

using Candidate = InlineMatch;

}  // namespace

// The same characters compile puts in place of "WS", bracketed into one class.
QString whiteSpaceClass() {
    return QStringLiteral("[") + kWhite + QStringLiteral("]");
}

const QRegularExpression &codeBlockPattern() {
    static const QRegularExpression pattern = compile(QStringLiteral("```([A-Za-z0-9_]*)\\r?\\n((?s:.)*?)```"));
    return pattern;
}

const QRegularExpression &inlineCodePattern() {
    static const QRegularExpression pattern = compile(QStringLiteral("`([^`\\n]+?)`"));
    return pattern;
}

const QRegularExpression &boldPattern() {
    static const QRegularExpression pattern = emphasis(QStringLiteral("\\*"));
    return pattern;
}

const QRegularExpression &italicPattern() {
    static const QRegularExpression pattern = emphasis(QStringLiteral("_"));
    return pattern;
}

const QRegularExpression &strikePattern() {
    static const QRegularExpression pattern = emphasis(QStringLiteral("~"));
    return pattern;
}

const QRegularExpression &urlPattern() {
    static const QRegularExpression pattern =
        compile(QStringLiteral("https?://[^WS<>\\[\\]()]+"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Example: in "x```cpp\ncode", the fence at 1 reads the word "cpp" up to 7 and finds '\n' there,
// giving start 1, end 8 and language "cpp". In "```cpp x\n", the space after the word means this
// is no opening, and the scan moves on to the next "```".
std::optional<OpeningFence> nextOpeningFence(QStringView text, qsizetype from) {
    const auto isWordCharacter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    // Every "```" is a candidate, overlapping ones too ("````" opens at its second backtick).
    // A language word ends before the next backtick: each character is read at most twice.
    for (qsizetype at = text.indexOf(u"```", from); at >= 0; at = text.indexOf(u"```", at + 1)) {
        qsizetype i = at + 3;
        while (i < text.size() && isWordCharacter(text[i])) {
            ++i;
        }
        const qsizetype wordEnd = i;
        // One carriage return is allowed before the break, so texts with CRLF line ends open
        // fences too.
        if (i < text.size() && text[i] == u'\r') {
            ++i;
        }
        if (i < text.size() && text[i] == u'\n') {
            return OpeningFence{at, i + 1, text.sliced(at + 3, wordEnd - at - 3).toString()};
        }
    }
    return std::nullopt;
}

std::optional<CodeBlockSpan> nextCodeBlockSpan(QStringView text, qsizetype from) {
    // The leftmost opening fence is the match's start; the first fence after it, its end.
    // Without a fence after it no later opening has one either.
    std::optional<OpeningFence> opening = nextOpeningFence(text, from);
    if (!opening) {
        return std::nullopt;
    }
    // The search starts after the opening line, so the opening's own backticks never close it. The
    // closing fence need not stand on a line of its own.
    const qsizetype closing = text.indexOf(u"```", opening->end);
    if (closing < 0) {
        return std::nullopt;
    }
    return CodeBlockSpan{std::move(*opening), closing};
}

std::optional<CodeBlock> nextCodeBlock(QStringView text, qsizetype from) {
    const std::optional<CodeBlockSpan> span = nextCodeBlockSpan(text, from);
    if (!span) {
        return std::nullopt;
    }
    const OpeningFence &opening = span->opening;
    return CodeBlock{opening.start, span->closing + 3, opening.language,
                     text.sliced(opening.end, span->closing - opening.end).toString()};
}

// The cursor stays just past the last closing fence. Text between two blocks becomes a segment
// only when it is non-empty. Example: "a```py\nx\n```b" gives text "a", then code "x" in "py",
// then text "b", with afterLastBlock 12.
QList<SegmentView> parseSegmentViews(QStringView text, qsizetype *afterLastBlock) {
    QList<SegmentView> segments;
    qsizetype cursor = 0;
    for (std::optional<CodeBlockSpan> span = nextCodeBlockSpan(text, 0); span; span = nextCodeBlockSpan(text, cursor)) {
        const OpeningFence &opening = span->opening;
        const qsizetype closing = span->closing;
        if (opening.start > cursor) {
            segments.append({Segment::Kind::text, text.sliced(cursor, opening.start - cursor), {}});
        }
        // Only one line break is dropped, the one before the closing fence. A block with nothing
        // between its fences stays an empty code segment.
        QStringView code = text.sliced(opening.end, closing - opening.end);
        if (code.endsWith(u"\r\n")) {
            code.chop(2);
        } else if (code.endsWith(u'\n')) {
            code.chop(1);
        }
        // The language is viewed in text rather than taken from opening.language, so every view
        // shares text's storage. Its length is that of the typed word.
        const QStringView language = text.sliced(opening.start + 3, opening.language.size());
        segments.append({Segment::Kind::code, code, language});
        cursor = closing + 3;
    }
    if (cursor < text.size()) {
        segments.append({Segment::Kind::text, text.sliced(cursor), {}});
    }
    if (afterLastBlock) {
        *afterLastBlock = cursor;
    }
    return segments;
}

// Owned copies of the views, for callers that keep segments after text is gone.
QList<Segment> parseSegments(QStringView text, qsizetype *afterLastBlock) {
    QList<Segment> segments;
    for (const SegmentView &view : parseSegmentViews(text, afterLastBlock)) {
        segments.append({view.kind, view.text.toString(), view.language.toString()});
    }
    return segments;
}

namespace {

// Every match of inlineCodePattern(), in order: from a backtick, one or more characters
// other than a backtick or a line break, and the next backtick. Found without the regular
// expression: a text dense with inline code has a match every few characters, and a
// match object costs far more than reading them.
void appendInlineCode(QStringView text, QList<Candidate> &candidates) {
    for (qsizetype open = text.indexOf(u'`'); open >= 0;) {
        qsizetype close = open + 1;
        while (close < text.size() && text[close] != u'`' && text[close] != u'\n') {
            ++close;
        }
        // Example: for "``x`", the second backtick follows the first at once, so open moves to 1.
        // The scan then finds the match [1,4), which shows "x".
        if (close < text.size() && text[close] == u'`' && close > open + 1) {
            candidates.append({open, close + 1, RunStyle::code, open + 1, close - open - 1});
            open = text.indexOf(u'`', close + 1);
        } else if (close < text.size() && text[close] == u'`') {
            open = close;  // "``": the second backtick may open one
        } else {
            // With no closing backtick before the line break, the search resumes after the break.
            // At the end of the text it stops.
            open = close < text.size() ? text.indexOf(u'`', close + 1) : -1;  // none closes on this line
        }
    }
}

}  // namespace

// Candidates go in as inline code, then bold, italic, strike and links. stable_sort keeps that
// order among equal starts, so inline code wins over an emphasis starting at the same place.
// Example: in "*a `b` c*", bold covers [0,9) and code [3,6). Code starts inside bold and is
// dropped, so "`b`" shows with its backticks inside the bold run.
QList<InlineMatch> inlineMatches(const QString &text) {
    QList<Candidate> candidates;
    appendInlineCode(text, candidates);
    const std::tuple<const QRegularExpression *, RunStyle, QChar> emphases[] = {
        {&boldPattern(), RunStyle::bold, u'*'},
        {&italicPattern(), RunStyle::italic, u'_'},
        {&strikePattern(), RunStyle::strike, u'~'}};
    for (const auto &[pattern, style, marker] : emphases) {
        // A marker missing from the text cannot match, so its expression is not run at all.
        if (!text.contains(marker)) {
            continue;
        }
        for (auto it = pattern->globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // start and end leave out the neighbouring characters that groups 1 and 3 consumed, so
            // the space around a match stays plain text.
            candidates.append({m.capturedStart() + m.capturedLength(1), m.capturedEnd() - m.capturedLength(3), style,
                               m.capturedStart(2), m.capturedLength(2)});
        }
    }
    // Only a text holding "://" can contain a link.
    if (text.contains(u"://")) {
        for (auto it = urlPattern().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            candidates.append(
                {m.capturedStart(), m.capturedEnd(), RunStyle::link, m.capturedStart(), m.capturedLength()});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return a.start < b.start; });
    QList<InlineMatch> kept;
    qsizetype end = 0;
    for (const Candidate &candidate : std::as_const(candidates)) {
        if (candidate.start >= end) {
            kept.append(candidate);
            end = candidate.end;
        }
    }
    return kept;
}

// Plain runs fill the gaps between kept matches. An empty text still yields one empty plain run,
// so callers always get at least one run.
QList<Run> inlineRuns(const QString &text) {
    QList<Run> runs;
    qsizetype end = 0;
    for (const InlineMatch &match : inlineMatches(text)) {
        if (match.start > end) {
            runs.append({RunStyle::plain, text.mid(end, match.start - end)});
        }
        runs.append({match.style, text.mid(match.shownStart, match.shownLength)});
        end = match.end;
    }
    if (end < text.size() || runs.isEmpty()) {
        runs.append({RunStyle::plain, text.mid(end)});
    }
    return runs;
}

// Example: "Look:\n```js\n  x()\n```\n  done `y`" first becomes "Look:\nx()\n  done `y`" and then
// "Look:\nx()\n  done y". Each run of white space with a break then becomes one space, giving
// "Look: x() done y".
QString previewSource(const QString &text) {
    static const QRegularExpression lineBreakRun = compile(QStringLiteral("[WS]*\\n[WS]*"));
    QString result;
    qsizetype cursor = 0;
    for (std::optional<CodeBlock> block = nextCodeBlock(text, 0); block; block = nextCodeBlock(text, cursor)) {
        result += text.mid(cursor, block->start - cursor);
        result += block->code.trimmed();
        cursor = block->end;
    }
    result += text.mid(cursor);
    result.replace(inlineCodePattern(), QStringLiteral("\\1"));
    result.replace(lineBreakRun, QStringLiteral(" "));
    return result.trimmed();
}

}  // namespace MessageMarkup
