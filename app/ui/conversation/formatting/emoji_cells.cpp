#include "ui/conversation/formatting/emoji_cells.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLine>

#include <algorithm>

#include "ui/emoji/emoji_font.h"

namespace {

// Any letter of the text font does: the cell's ranges make it transparent and set its width.
const QChar kPlaceholder = u'o';
// Zero-width, and a place a line may end: emoji may wrap one by one, as they do in text.
const QChar kZeroWidthSpace(0x200B);

}  // namespace

void EmojiCells::mark(QString &shown, const QFont &font, QList<QTextLayout::FormatRange> &formats) {
    cells_.clear();
    pixelSize_ = std::max(1, font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 4 / 3));
    const QList<std::pair<int, int>> clusters = EmojiFont::emojiClusters(shown);
    if (clusters.isEmpty()) {
        return;
    }
    const QFontMetricsF metrics(font);
    const qreal placeholder = metrics.horizontalAdvance(kPlaceholder);
    const qreal zeroWidth = metrics.horizontalAdvance(kZeroWidthSpace);
    // Every glyph of a range gets its letter spacing: a cell of n code units gets 1/n of
    // what its width lacks on each. Emoji side by side with the same spacing share a range.
    QTextLayout::FormatRange range{0, 0, {}};
    qreal rangeSpacing = 0;
    const auto close = [&] {
        if (range.length > 0) {
            formats.append(range);
        }
    };
    for (const auto &[start, end] : clusters) {
        const QString emoji = shown.mid(start, end - start);
        const int units = end - start;
        const qreal width = EmojiFont::textAdvance(emoji, pixelSize_);
        const qreal spacing = (width - placeholder - zeroWidth * (units - 1)) / units;
        cells_.append({start, emoji});
        shown[start] = kPlaceholder;
        for (int i = start + 1; i < end; ++i) {
            shown[i] = kZeroWidthSpace;
        }
        if (range.length > 0 && range.start + range.length == start && qFuzzyCompare(1 + spacing, 1 + rangeSpacing)) {
            range.length += units;
            continue;
        }
        close();
        QTextCharFormat format;
        format.setFont(font, QTextCharFormat::FontPropertiesAll);
        format.setForeground(Qt::transparent);
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(spacing);
        range = {start, units, format};
        rangeSpacing = spacing;
    }
    close();
}

void EmojiCells::paint(QPainter &painter, const QTextLayout &layout, const QPointF &origin, const QRectF &sight) const {
    if (cells_.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal ascent = EmojiFont::textAscent(pixelSize_);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const qreal top = origin.y() + line.y();
        if (sight.isValid() && (top + line.height() < sight.top() || top > sight.bottom())) {
            continue;
        }
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        auto cell =
            std::partition_point(cells_.begin(), cells_.end(), [&](const Cell &c) { return c.start < lineStart; });
        for (; cell != cells_.end() && cell->start < lineEnd; ++cell) {
            const qreal x = origin.x() + line.cursorToX(cell->start);
            painter.drawPixmap(QPointF(x, top + line.ascent() - ascent),
                               EmojiFont::textPicture(cell->emoji, pixelSize_, ratio));
        }
    }
}
