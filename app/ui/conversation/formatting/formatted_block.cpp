#include "ui/conversation/formatting/formatted_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <algorithm>

#include "ui/conversation/formatting/message_fold.h"

namespace {

constexpr qreal kCodeLineHeight = 1.5;

qreal codeLineHeight(qreal codeFontSize) {
    return codeFontSize * kCodeLineHeight;
}

}  // namespace

struct FormattedBlock::Piece {
    int start = 0;  // in the block's text
    int length = 0;
    int lineBreaks = 0;
    QList<QTextLayout::FormatRange> formats;  // in the piece's text, until it is laid out
    QList<std::pair<int, int>> codeSpans;     // inline code, in the piece's text
    QTextLayout layout;
    EmojiCells emoji;
    bool prepared = false;
    qreal laidOutWidth = -1;  // code: any width once laid out
    qreal top = 0;
    qreal height = 0;
    qreal naturalWidth = 0;
};

FormattedBlock::FormattedBlock(bool isCode, QString language, FormattedText formatted, Style style)
    : isCode_(isCode), language_(std::move(language)), formatted_(std::move(formatted)), style_(std::move(style)) {
    cutIntoPieces();
}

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

void FormattedBlock::cutIntoPieces() {
    const QString &text = formatted_.text;
    int start = 0;
    do {
        int end = int(text.size());
        int next = end;
        if (end - start > kPieceCharacters) {
            const int limit = start + kPieceCharacters;
            const QStringView window = QStringView(text).sliced(start, kPieceCharacters);
            const int lineEnd = int(window.lastIndexOf(u'\n'));
            const int space = isCode_ ? -1 : int(window.lastIndexOf(u' '));
            if (lineEnd > 0) {
                end = start + lineEnd;  // the line end itself parts this piece from the next
                next = end + 1;
            } else if (space > kPieceCharacters / 2) {
                end = next = start + space + 1;
            } else {
                end = next = int(MessageFold::graphemeStartAtOrBefore(text, limit));
                if (end <= start) {
                    end = next = limit;
                }
            }
        }
        auto piece = std::make_unique<Piece>();
        piece->start = start;
        piece->length = end - start;
        piece->lineBreaks = int(QStringView(text).sliced(start, end - start).count(u'\n'));
        pieces_.push_back(std::move(piece));
        start = next;
    } while (start < text.size());

    // The formats and code spans are in text order and apart: one sweep hands them out.
    const auto pieceOf = [this](int position) {
        const auto after =
            std::upper_bound(pieces_.begin(), pieces_.end(), position,
                             [](int p, const std::unique_ptr<Piece> &piece) { return p < piece->start; });
        return int(std::distance(pieces_.begin(), after)) - 1;
    };
    for (const QTextLayout::FormatRange &range : std::as_const(formatted_.formats)) {
        for (int i = std::max(0, pieceOf(range.start)); i < int(pieces_.size()); ++i) {
            Piece &piece = *pieces_[i];
            if (piece.start >= range.start + range.length) {
                break;
            }
            const int from = std::max(range.start, piece.start);
            const int to = std::min(range.start + range.length, piece.start + piece.length);
            if (to > from) {
                piece.formats.append({from - piece.start, to - from, range.format});
            }
        }
    }
    for (const auto &[spanStart, spanEnd] : std::as_const(formatted_.codeSpans)) {
        for (int i = std::max(0, pieceOf(spanStart)); i < int(pieces_.size()); ++i) {
            Piece &piece = *pieces_[i];
            if (piece.start >= spanEnd) {
                break;
            }
            const int from = std::max(spanStart, piece.start);
            const int to = std::min(spanEnd, piece.start + piece.length);
            if (to > from) {
                piece.codeSpans.append({from - piece.start, to - piece.start});
            }
        }
    }
}

bool FormattedBlock::isPieceLaidOut(int index, qreal width) const {
    const Piece &piece = *pieces_[index];
    return isCode_ ? piece.laidOutWidth >= 0 : qFuzzyCompare(1 + piece.laidOutWidth, 1 + width);
}

bool FormattedBlock::layOutPiece(int index, qreal width, qreal codeFontSize) {
    if (isPieceLaidOut(index, width)) {
        return false;
    }
    Piece &piece = *pieces_[index];
    QTextLayout &layout = piece.layout;
    if (!piece.prepared) {
        // Line breaks as QTextLayout wants them.
        QString shown = formatted_.text.mid(piece.start, piece.length);
        shown.replace(u'\n', QChar::LineSeparator);
        if (style_.emojiAsCells) {
            piece.emoji.mark(shown, style_.font, piece.formats);
        }
        layout.setFont(style_.font);
        layout.setText(shown);
        layout.setFormats(piece.formats);
        piece.formats = {};
        QTextOption option;
        option.setWrapMode(isCode_ ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        piece.prepared = true;
    }
    layout.beginLayout();
    qreal y = 0;
    qreal widest = 0;
    if (!isCode_) {
        const qreal leading = style_.leading;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height() + leading;
            widest = std::max(widest, line.naturalTextWidth());
        }
    } else {
        const qreal lineHeight = codeLineHeight(codeFontSize);
        const qreal ascentPad = (lineHeight - style_.height) / 2;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(1e6);
            line.setPosition(QPointF(0, y + ascentPad));
            y += lineHeight;
            widest = std::max(widest, line.naturalTextWidth());
        }
    }
    layout.endLayout();
    piece.height = y;
    piece.naturalWidth = widest;
    piece.laidOutWidth = width;
    return true;
}

qreal FormattedBlock::pieceHeight(int index, qreal width, qreal codeFontSize) const {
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
    const qreal wrapped = piece.length * style_.averageCharacterWidth / std::max<qreal>(1, width);
    return (piece.lineBreaks + 1 + wrapped) * (style_.height + style_.leading);
}

qreal FormattedBlock::pieceNaturalWidth(int index) const {
    return pieces_[index]->naturalWidth;
}

qreal FormattedBlock::pieceTop(int index) const {
    return pieces_[index]->top;
}

void FormattedBlock::setPieceTop(int index, qreal top) {
    pieces_[index]->top = top;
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
        const QTextLayout &layout = piece->layout;
        const QList<std::pair<int, int>> &spans = piece->codeSpans;
        painter.setPen(Qt::NoPen);
        painter.setBrush(style_.codeBackground);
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
        painter.setPen(style_.codeColor);
        layout.draw(&painter, at, {}, sight);
        piece->emoji.paint(painter, layout, at, sight);
    }
}

void FormattedBlock::paintCode(QPainter &painter, const QPointF &origin, const QRectF &sight) const {
    for (const auto &piece : pieces_) {
        const QPointF at = origin + QPointF(0, piece->top);
        if (!piece->prepared ||
            (sight.isValid() && (at.y() + piece->height < sight.top() || at.y() > sight.bottom()))) {
            continue;
        }
        piece->layout.draw(&painter, at, {}, sight);
        piece->emoji.paint(painter, piece->layout, at, sight);
    }
}

std::optional<QString> FormattedBlock::linkAt(const QPointF &point) const {
    for (const auto &piece : pieces_) {
        if (!piece->prepared || point.y() < piece->top || point.y() >= piece->top + piece->height) {
            continue;
        }
        const QPointF local = point - QPointF(0, piece->top);
        for (int i = 0; i < piece->layout.lineCount(); ++i) {
            const QTextLine line = piece->layout.lineAt(i);
            if (local.y() >= line.y() && local.y() < line.y() + line.height() && local.x() <= line.naturalTextWidth()) {
                return formatted_.linkAt(piece->start + line.xToCursor(local.x(), QTextLine::CursorOnCharacter));
            }
        }
    }
    return std::nullopt;
}
