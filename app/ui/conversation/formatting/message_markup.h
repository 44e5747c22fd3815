#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>

// The light markup of message texts: fenced code blocks, inline code, bold, italic,
// strikethrough and bare links. Markup that does not match stays literal text; nothing
// here fails.
//
// The patterns keep the semantics they were written with, spelled out for
// QRegularExpression: "$" matches only at the very end of the text (\z, never before a
// final line break), \w is ASCII letters, digits and underscore, and white space is an
// explicit class of the Unicode white-space characters.
namespace MessageMarkup {

// Compiled once, on first use.
const QRegularExpression &codeBlockPattern();   // group 1 language, group 2 code
const QRegularExpression &inlineCodePattern();  // group 1 code
const QRegularExpression &boldPattern();        // group 1 before, group 2 content, group 3 after
const QRegularExpression &italicPattern();
const QRegularExpression &strikePattern();
const QRegularExpression &urlPattern();
// The white-space class the patterns use, as pattern text.
QString whiteSpaceClass();

struct Segment {
    enum class Kind { text, code };
    Kind kind = Kind::text;
    QString text;      // the text, or the code (one trailing line break removed)
    QString language;  // code only; as typed, possibly empty

    bool operator==(const Segment &) const = default;
};

// A fenced code block as codeBlockPattern() matches it: [start, end) of the whole match,
// the language and the code between the fences.
struct CodeBlock {
    qsizetype start = 0;
    qsizetype end = 0;
    QString language;
    QString code;
};

// The first code block at or after `from`, as codeBlockPattern() would match it. Found
// by a plain forward scan: the pattern's lazy body runs out of the matcher's stack on a
// block of some ten thousand characters, and a match from an offset reads the whole rest
// of the text again, so a text of many blocks would be read once per block.
std::optional<CodeBlock> nextCodeBlock(QStringView text, qsizetype from);

// An opening fence alone: "```", a language word of ASCII letters, digits and "_", an
// optional carriage return and a line break. [start, end) spans all of it.
struct OpeningFence {
    qsizetype start = 0;
    qsizetype end = 0;
    QString language;
};
std::optional<OpeningFence> nextOpeningFence(QStringView text, qsizetype from);

// Where the first code block at or after `from` lies, as nextCodeBlock finds it: its
// opening fence, and where its closing fence starts (the block ends three past it).
struct CodeBlockSpan {
    OpeningFence opening;
    qsizetype closing = 0;
};
std::optional<CodeBlockSpan> nextCodeBlockSpan(QStringView text, qsizetype from);

// Text and code blocks in order; an empty text gives none. `afterLastBlock`, when given,
// receives where the text after the last code block begins (0 without one).
QList<Segment> parseSegments(QStringView text, qsizetype *afterLastBlock = nullptr);

// The same segments as views into `text`, for a text of many thousand blocks.
struct SegmentView {
    Segment::Kind kind = Segment::Kind::text;
    QStringView text;
    QStringView language;
};
QList<SegmentView> parseSegmentViews(QStringView text, qsizetype *afterLastBlock = nullptr);

enum class RunStyle { plain, code, bold, italic, strike, link };

struct Run {
    RunStyle style = RunStyle::plain;
    QString text;  // what is shown: markers are gone for a kept match

    bool operator==(const Run &) const = default;
};

// A kept match of the inline markup: [start, end) of what it takes from the text, its
// style and [shownStart, shownStart + shownLength) of what it shows.
struct InlineMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    RunStyle style = RunStyle::plain;
    qsizetype shownStart = 0;
    qsizetype shownLength = 0;
};

// The matches `inlineRuns` keeps, in text order, without copying any text.
QList<InlineMatch> inlineMatches(const QString &text);

// The styled runs of one text segment. Candidates are taken in pattern order, sorted by
// start; one that starts before the end of the last kept one is dropped whole, so the
// earlier match wins and its content carries that one style only.
QList<Run> inlineRuns(const QString &text);

// The one-line text of a preview: code blocks become their trimmed code, inline code its
// content, and every run of white space holding a line break one blank; trimmed.
QString previewSource(const QString &text);

}  // namespace MessageMarkup
