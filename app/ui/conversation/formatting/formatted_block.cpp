#include "ui/conversation/formatting/formatted_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <algorithm>

#include "ui/conversation/formatting/message_fold.h"
#include "utils/graphemes.h"
#include "utils/long_words.h"
#include "utils/text_start.h"

namespace {

constexpr qreal kCodeLineHeight = 1.5;

qreal codeLineHeight(qreal codeFontSize) {
    return codeFontSize * kCodeLineHeight;
}

bool sameWidth(qreal a, qreal b) {
    return qFuzzyCompare(1 + a, 1 + b);
}

}  // namespace

struct FormattedBlock::Piece {
    int start = 0;  // in the block's text
    int length = 0;
    int lineBreaks = 0;
    bool continuesLine = false;  // the text before it goes on in the same line
    bool afterBlank = false;     // ... and was cut after a blank, so the line may end there
    int formatsFrom = 0;         // its share of the block's formats
    int formatsTo = 0;
    QList<std::pair<int, int>> codeSpans;  // inline code, in the piece's text
    std::unique_ptr<QTextLayout> layout;   // made when first laid out
    LongWords::Stretches longWords;        // in the layout's text
    EmojiCells emoji;
    qreal laidOutWidth = -1;  // code: any width once laid out
    qreal continuation = 0;   // the first line's start it was laid out for
    qreal indent = 0;         // where its first line starts (0 when that did not fit)
    qreal top = 0;
    qreal height = 0;
    qreal naturalWidth = 0;
    qreal lastLineEnd = 0;     // where its last line's text ends
    qreal lastLineHeight = 0;  // with the leading
};

FormattedBlock::FormattedBlock(bool isCode, QString language, QString source, std::shared_ptr<const Styling> styling,
                               std::shared_ptr<const Style> style)
    : isCode_(isCode),
      language_(std::move(language)),
      styling_(std::move(styling)),
      style_(std::move(style)),
      sourceLineBreaks_(int(source.count(u'\n'))),
      sourceLength_(source.size()),
      source_(std::move(source)) {}

FormattedBlock::Style FormattedBlock::Style::of(const QFont &font) {
    const QFontMetricsF metrics(font);
    Style style;
    style.font = font;
    style.height = metrics.height();
    style.leading = metrics.leading();
    style.averageCharacterWidth = metrics.averageCharWidth();
    return style;
}

FormattedBlock::~FormattedBlock() = default;

const FormattedText &FormattedBlock::formatted() const {
    styleNow();
    return formatted_;
}

QList<int> FormattedBlock::pieceStarts() const {
    styleNow();
    QList<int> starts;
    for (const auto &piece : pieces_) {
        starts.append(piece->start);
    }
    return starts;
}

void FormattedBlock::styleNow() const {
    if (styled_) {
        return;
    }
    formatted_ = styling_->style(source_, language_);
    source_ = QString();
    cutIntoPieces();
    styled_ = true;
}

void FormattedBlock::cutIntoPieces() const {
    const QString &text = formatted_.text;
    int start = 0;
    bool continues = false;
    bool afterBlank = false;
    do {
        int end = int(text.size());
        int next = end;
        bool cutInLine = false;
        bool cutAfterBlank = false;
        if (end - start > kPieceCharacters) {
            const int limit = start + kPieceCharacters;
            const QStringView window = QStringView(text).sliced(start, kPieceCharacters);
            const int lineEnd = int(window.lastIndexOf(u'\n'));
            const int space = isCode_ ? -1 : int(window.lastIndexOf(u' '));
            if (lineEnd > 0) {
                end = start + lineEnd;  // the line end itself parts this piece from the next
                next = end + 1;
            } else if (space > kPieceCharacters / 2 &&
                       Graphemes::startAtOrBefore(text, start + space + 1, start) == start + space + 1) {
                end = next = start + space + 1;
                cutInLine = cutAfterBlank = true;
            } else {
                // Never inside a user-perceived character: a flag's two letters, an emoji
                // with its joiners and modifiers stay together (one longer than a piece is
                // cut where a code point starts).
                end = next = int(TextStart::cutAtOrBefore(text, limit, start));
                cutInLine = true;
            }
        }
        auto piece = std::make_unique<Piece>();
        piece->start = start;
        piece->length = end - start;
        piece->lineBreaks = int(QStringView(text).sliced(start, end - start).count(u'\n'));
        piece->continuesLine = continues && !isCode_;
        piece->afterBlank = afterBlank;
        pieces_.push_back(std::move(piece));
        start = next;
        continues = cutInLine;
        afterBlank = cutAfterBlank;
    } while (start < text.size());

    // The formats (markup runs, or highlighted tokens) and code spans are in text order and
    // apart: each piece takes its share when it is first laid out, found by halving.
    const auto &formats = formatted_.formats;
    const auto &spans = formatted_.codeSpans;
    for (const auto &piece : pieces_) {
        const int end = piece->start + piece->length;
        piece->formatsFrom = int(std::partition_point(formats.begin(), formats.end(),
                                                      [&](const QTextLayout::FormatRange &r) {
                                                          return r.start + r.length <= piece->start;
                                                      }) -
                                 formats.begin());
        piece->formatsTo = int(std::partition_point(formats.begin(), formats.end(),
                                                    [&](const QTextLayout::FormatRange &r) { return r.start < end; }) -
                               formats.begin());
        const auto spanFrom = std::partition_point(
            spans.begin(), spans.end(), [&](const std::pair<int, int> &span) { return span.second <= piece->start; });
        for (auto span = spanFrom; span != spans.end() && span->first < end; ++span) {
            piece->codeSpans.append(
                {std::max(span->first, piece->start) - piece->start, std::min(span->second, end) - piece->start});
        }
    }
}

qreal FormattedBlock::continuationAt(int index, qreal width) const {
    if (isCode_ || index == 0 || !pieces_[index]->continuesLine) {
        return 0;
    }
    const Piece &before = *pieces_[index - 1];
    return before.layout && sameWidth(before.laidOutWidth, width) ? before.lastLineEnd : 0;
}

bool FormattedBlock::isPieceLaidOut(int index, qreal width) const {
    if (!styled_) {
        return false;
    }
    const Piece &piece = *pieces_[index];
    if (!piece.layout) {
        return false;
    }
    if (isCode_) {
        return true;
    }
    return sameWidth(piece.laidOutWidth, width) && sameWidth(piece.continuation, continuationAt(index, width));
}

void FormattedBlock::layOutText(Piece &piece, qreal width, qreal indent) const {
    QTextLayout &layout = *piece.layout;
    const qreal leading = style_->leading;
    for (;;) {
        layout.beginLayout();
        qreal y = 0;
        qreal widest = 0;
        bool restart = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            const bool first = line.lineNumber() == 0;
            const qreal x = first ? indent : 0;
            if (first && indent > 0 && piece.afterBlank) {
                // The first word after a blank goes on in the line only where it fits there
                // whole, as in a paragraph laid out at once: broken at word boundaries alone,
                // the line holds it past its width when it does not. Where a line may end is
                // the layout's to say: between ideographs or emoji, or Thai words, with no blank.
                LongWords::setWrapMode(layout, QTextOption::WordWrap);
                line.setLineWidth(width - x);
                if (line.naturalTextWidth() > line.width()) {
                    restart = true;
                    break;
                }
            } else {
                // A piece cut inside a word goes on in the line in any case.
                piece.longWords.layOutLine(layout, line, width - x);
            }
            line.setPosition(QPointF(x, y));
            y += line.height() + leading;
            widest = std::max(widest, x + line.naturalTextWidth());
        }
        layout.endLayout();
        if (restart) {
            indent = 0;
            continue;
        }
        piece.indent = indent;
        piece.height = y;
        piece.naturalWidth = widest;
        if (layout.lineCount() > 0) {
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            piece.lastLineEnd = last.cursorToX(last.textStart() + last.textLength());
            piece.lastLineHeight = last.height() + leading;
        } else {
            piece.lastLineEnd = indent;
            piece.lastLineHeight = 0;
        }
        return;
    }
}

bool FormattedBlock::layOutPiece(int index, qreal width, qreal codeFontSize) {
    styleNow();
    if (index >= int(pieces_.size()) || isPieceLaidOut(index, width)) {
        return false;
    }
    Piece &piece = *pieces_[index];
    const Style &style = *style_;
    if (!piece.layout) {
        piece.layout = std::make_unique<QTextLayout>();
        QTextLayout &layout = *piece.layout;
        // Line breaks as QTextLayout wants them.
        QString shown = formatted_.text.mid(piece.start, piece.length);
        shown.replace(u'\n', QChar::LineSeparator);
        QList<QTextLayout::FormatRange> formats;  // in the piece's text
        for (int i = piece.formatsFrom; i < piece.formatsTo; ++i) {
            const QTextLayout::FormatRange &range = formatted_.formats.at(i);
            const int from = std::max(range.start, piece.start);
            const int to = std::min(range.start + range.length, piece.start + piece.length);
            formats.append({from - piece.start, to - from, range.format});
        }
        piece.emoji.mark(shown, style.font, formats, style.codeColor);
        if (!isCode_) {
            piece.longWords = LongWords::Stretches(shown);
        }
        layout.setFont(style.font);
        layout.setText(shown);
        layout.setFormats(formats);
        QTextOption option;
        option.setWrapMode(isCode_ ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The direction its first letter gives, found once: left to Qt, every caret or emoji
        // placed reads the text up to that letter again, to the piece's end in one of emoji alone.
        option.setTextDirection(QStringView(shown).isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
    }
    if (!isCode_) {
        const qreal continuation = continuationAt(index, width);
        // A line with no room left for a character ends where it is.
        const qreal indent = width - continuation < 2 * style.averageCharacterWidth ? 0 : continuation;
        layOutText(piece, width, indent);
        piece.continuation = continuation;
        piece.laidOutWidth = width;
        return true;
    }
    QTextLayout &layout = *piece.layout;
    layout.beginLayout();
    qreal y = 0;
    qreal widest = 0;
    const qreal lineHeight = codeLineHeight(codeFontSize);
    const qreal ascentPad = (lineHeight - style.height) / 2;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, y + ascentPad));
        y += lineHeight;
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    piece.height = y;
    piece.naturalWidth = widest;
    piece.laidOutWidth = width;
    return true;
}

qreal FormattedBlock::pieceHeight(int index, qreal width, qreal codeFontSize) const {
    const Style &style = *style_;
    if (!styled_) {
        if (isCode_) {
            return (sourceLineBreaks_ + 1) * codeLineHeight(codeFontSize);
        }
        const qreal wrapped = sourceLength_ * style.averageCharacterWidth / std::max<qreal>(1, width);
        return (sourceLineBreaks_ + 1 + wrapped) * (style.height + style.leading);
    }
    const Piece &piece = *pieces_[index];
    if (isCode_) {
        return (piece.lineBreaks + 1) * codeLineHeight(codeFontSize);  // exact: code lines never wrap
    }
    if (isPieceLaidOut(index, width)) {
        return piece.height;
    }
    if (piece.laidOutWidth > 0) {
        return std::max<qreal>(piece.height * piece.laidOutWidth / std::max<qreal>(1, width), 1);
    }
    const qreal wrapped = piece.length * style.averageCharacterWidth / std::max<qreal>(1, width);
    return (piece.lineBreaks + 1 + wrapped) * (style.height + style.leading);
}

qreal FormattedBlock::pieceAdvance(int index, qreal width, qreal codeFontSize) const {
    const qreal height = pieceHeight(index, width, codeFontSize);
    if (!styled_ || isCode_ || index + 1 >= int(pieces_.size())) {
        return height;
    }
    const Piece &next = *pieces_[index + 1];
    return next.indent > 0 && isPieceLaidOut(index + 1, width) ? height - pieces_[index]->lastLineHeight : height;
}

qreal FormattedBlock::pieceNaturalWidth(int index) const {
    return styled_ ? pieces_[index]->naturalWidth : 0;
}

qreal FormattedBlock::pieceTop(int index) const {
    return styled_ ? pieces_[index]->top : unstyledTop_;
}

void FormattedBlock::setPieceTop(int index, qreal top) {
    if (styled_) {
        pieces_[index]->top = top;
    } else {
        unstyledTop_ = top;
    }
}

void FormattedBlock::paintText(QPainter &painter, const QPointF &origin, const QRectF &sight, qreal width) const {
    const auto inSight = [&](qreal top, qreal bottom) {
        return !sight.isValid() || (bottom >= sight.top() && top <= sight.bottom());
    };
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (int index = 0; index < int(pieces_.size()); ++index) {
        const Piece *piece = pieces_[index].get();
        const QPointF at = origin + QPointF(0, piece->top);
        // A piece still laid out for another width is not drawn over its new place.
        if (!isPieceLaidOut(index, width) || !inSight(at.y(), at.y() + piece->height)) {
            continue;
        }
        const QTextLayout &layout = *piece->layout;
        const QList<std::pair<int, int>> &spans = piece->codeSpans;
        painter.setPen(Qt::NoPen);
        painter.setBrush(style_->codeBackground);
        for (int i = 0; i < layout.lineCount() && !spans.isEmpty(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (!inSight(at.y() + line.y() - 1, at.y() + line.y() + line.height() + 1)) {
                continue;
            }
            const int lineStart = line.textStart();
            const int lineEnd = lineStart + line.textLength();
            // The spans are in text order and apart: the first one ending past the line's start.
            auto span = std::partition_point(spans.begin(), spans.end(),
                                             [&](const std::pair<int, int> &s) { return s.second <= lineStart; });
            for (; span != spans.end() && span->first < lineEnd; ++span) {
                const qreal x1 = line.cursorToX(std::max(span->first, lineStart));
                const qreal x2 = line.cursorToX(std::min(span->second, lineEnd));
                painter.drawRoundedRect(QRectF(at.x() + x1 - 4, at.y() + line.y() - 1, x2 - x1 + 8, line.height() + 2),
                                        4, 4);
            }
        }
        piece->emoji.paint(painter, layout, at, sight);
        painter.setPen(style_->codeColor);
        layout.draw(&painter, at, {}, sight);
    }
}

void FormattedBlock::paintCode(QPainter &painter, const QPointF &origin, const QRectF &sight) const {
    for (const auto &piece : pieces_) {
        const QPointF at = origin + QPointF(0, piece->top);
        if (!piece->layout || (sight.isValid() && (at.y() + piece->height < sight.top() || at.y() > sight.bottom()))) {
            continue;
        }
        piece->emoji.paint(painter, *piece->layout, at, sight);
        piece->layout->draw(&painter, at, {}, sight);
    }
}

std::optional<QString> FormattedBlock::linkAt(const QPointF &point) const {
    // A line a piece goes on in belongs to two pieces, each with its part of it.
    for (const auto &piece : pieces_) {
        if (!piece->layout || point.y() < piece->top || point.y() >= piece->top + piece->height) {
            continue;
        }
        const QPointF local = point - QPointF(0, piece->top);
        const QTextLayout &layout = *piece->layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (local.y() >= line.y() && local.y() < line.y() + line.height() && local.x() >= line.x() &&
                local.x() <= line.x() + line.naturalTextWidth()) {
                return formatted_.linkAt(piece->start + line.xToCursor(local.x(), QTextLine::CursorOnCharacter));
            }
        }
    }
    return std::nullopt;
}
