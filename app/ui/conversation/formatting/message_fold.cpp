#include "ui/conversation/formatting/message_fold.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "ui/emoji/emoji_font.h"
#include "utils/text_start.h"

namespace MessageFold {

namespace {

const QChar kEllipsis(0x2026);

bool isBlank(QChar c) {
    return c == u'\n' || c == u'\r' || c == u' ' || c == u'\t';
}

// The code of the code blocks in text order, as the segments find them: [from, to) between
// the fences.
class CodeRanges {
public:
    explicit CodeRanges(QStringView text) : text_(text) { find(0); }
    // Whether `i` lies in the code of a block; positions are asked in increasing order.
    bool contains(qsizetype i) {
        while (i >= end_) {
            find(end_);
        }
        return i >= from_ && i < to_;
    }

private:
    void find(qsizetype at) {
        const std::optional<MessageMarkup::CodeBlockSpan> span = MessageMarkup::nextCodeBlockSpan(text_, at);
        if (!span) {
            from_ = to_ = end_ = std::numeric_limits<qsizetype>::max();  // no block past here
            return;
        }
        from_ = span->opening.end;
        to_ = span->closing;
        end_ = span->closing + 3;
    }

    QStringView text_;
    qsizetype from_ = 0;
    qsizetype to_ = 0;
    qsizetype end_ = 0;
};

// Where the fold cuts the text, or -1 when it fits.
qsizetype cutPosition(const QString &text, qsizetype maxCharacters, int maxLines) {
    int lines = 1;
    int marks = 0;
    const qsizetype scan = std::min(text.size(), maxCharacters + 1);
    CodeRanges code(text);
    for (qsizetype i = 0; i < scan; ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' && ++lines > maxLines) {
            return i;
        }
        // Emphasis markers open nothing inside code: pointers and "__init__" cost no format there.
        const bool emphasisMarker = c == u'*' || c == u'_' || c == u'~';
        if (isFormatMark(text, i) && !(emphasisMarker && code.contains(i)) && ++marks > kMaxFormatMarks) {
            maxCharacters = i;
            break;
        }
    }
    if (text.size() <= maxCharacters) {
        return -1;
    }
    qsizetype cut = maxCharacters;
    // Back to a line end or a space when one is near, so no word is split.
    const qsizetype lookBack = 200;
    for (qsizetype i = cut - 1; i > cut - lookBack && i > 0; --i) {
        if (text.at(i) == u'\n' || text.at(i) == u' ') {
            cut = i;
            break;
        }
    }
    return TextStart::cutAtOrBefore(text, cut);
}

void chopBlanks(QString &text) {
    qsizetype end = text.size();
    while (end > 0 && isBlank(text.at(end - 1))) {
        --end;
    }
    text.truncate(end);
}

}  // namespace

bool isFormatMark(QStringView text, qsizetype i) {
    const QChar c = text[i];
    if (c == u'`') {
        return true;
    }
    if (c == u'*' || c == u'_' || c == u'~') {
        // Where the emphasis patterns may open: at the start, or after a blank, "(" or ">".
        return i == 0 || text[i - 1].isSpace() || text[i - 1] == u'(' || text[i - 1] == u'>';
    }
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        return EmojiFont::isPictograph(QChar::surrogateToUcs4(c, text[i + 1]));
    }
    return c.unicode() >= 0x00A9 && EmojiFont::isPictograph(c.unicode());
}

qsizetype shownLength(const QString &text, qsizetype maxCharacters, int maxLines) {
    const qsizetype cut = cutPosition(text, maxCharacters, maxLines);
    return cut < 0 ? text.size() : cut;
}

Folded fold(const QString &text, qsizetype maxCharacters, int maxLines) {
    using MessageMarkup::Segment;
    Folded out;
    const qsizetype cut = cutPosition(text, maxCharacters, maxLines);
    if (cut < 0) {
        out.segments = MessageMarkup::parseSegments(text);
        out.shownLength = text.size();
        return out;
    }
    out.folded = true;
    out.shownLength = cut;
    qsizetype rest = 0;
    out.segments = MessageMarkup::parseSegments(QStringView(text).first(cut), &rest);

    // A code block that opens after the last whole one and closes past the cut stays a
    // code block. Its opening fence may end just past the cut, with its line break.
    const QStringView openingArea = QStringView(text).first(std::min(text.size(), cut + 2));
    const std::optional<MessageMarkup::OpeningFence> opening = MessageMarkup::nextOpeningFence(openingArea, rest);
    const qsizetype codeStart = opening ? opening->end : -1;
    const qsizetype closing = opening && opening->start < cut ? text.indexOf(QStringLiteral("```"), codeStart) : -1;
    if (closing >= 0) {
        if (rest < cut && !out.segments.isEmpty() && out.segments.last().kind == Segment::Kind::text) {
            out.segments.removeLast();  // the text after the last block, fence and code included
        }
        if (opening->start > rest) {
            out.segments.append({Segment::Kind::text, text.mid(rest, opening->start - rest), {}});
        }
        out.cutInCode = closing >= cut;
        qsizetype codeEnd = std::min(cut, closing);
        if (out.cutInCode && codeEnd < text.size() && text.at(codeEnd) != u'\n') {
            // Whole lines of code where there are any.
            const qsizetype lineEnd = codeEnd > codeStart ? text.lastIndexOf(u'\n', codeEnd - 1) : -1;
            if (lineEnd >= codeStart) {
                codeEnd = lineEnd;
            }
        }
        QString code = text.mid(codeStart, std::max<qsizetype>(0, codeEnd - codeStart));
        if (out.cutInCode) {
            chopBlanks(code);
            code += code.isEmpty() ? QString(kEllipsis) : QStringLiteral("\n") + kEllipsis;
        } else if (code.endsWith(u"\r\n")) {
            code.chop(2);
        } else if (code.endsWith(u'\n')) {
            code.chop(1);
        }
        out.segments.append({Segment::Kind::code, code, opening->language});
        if (!out.cutInCode) {
            out.segments.append({Segment::Kind::text, QString(kEllipsis), {}});
        }
        return out;
    }
    if (!out.segments.isEmpty() && out.segments.last().kind == Segment::Kind::text) {
        QString &last = out.segments.last().text;
        chopBlanks(last);
        last += kEllipsis;
    } else {
        out.segments.append({Segment::Kind::text, QString(kEllipsis), {}});
    }
    return out;
}

}  // namespace MessageFold
