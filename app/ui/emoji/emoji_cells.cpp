#include "ui/emoji/emoji_cells.h"

#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <optional>

#include "ui/emoji/cell_edge.h"
#include "ui/emoji/emoji_font.h"

namespace {

// The cell is one character that a line may end before and after, as it may beside an emoji
// in text, drawn in the text's font alone (it is transparent in any case, and no other font
// is looked for). It has no direction of its own, as an emoji has none: in right-to-left text
// the cells keep the emoji's order. It is of a script of its own (a Yi radical, which text
// fonts lack): a character of no script takes the script of the text before it, and a Thai
// or Devanagari run then shaped it in another font than the one it was measured in. Its
// other code units are zero-width combining marks: the cell is one character that no line,
// broken anywhere, ends inside, shaped as one cluster.
const QChar kPlaceholder(0xA490);
const QChar kMark(0x0300);

// The cell of an emoji of `units` code units.
QString cellText(int units) {
    QString cell(units, kMark);
    cell[0] = kPlaceholder;
    return cell;
}

// What a cell of `units` code units needs for the width of `width` pixels: the letter
// spacing of its range.
qreal cellSpacing(const QFont &font, int units, qreal width) {
    static QHash<std::pair<QString, int>, EmojiFont::AloneWidth> measured;
    const auto key = std::make_pair(font.key(), units);
    auto found = measured.constFind(key);
    if (found == measured.cend()) {
        found = measured.insert(key, EmojiFont::aloneWidth(font, cellText(units)));
    }
    return found->spacingFor(width);
}

// The line under a link or through struck-out text goes on under or through an emoji: the
// colour it is drawn in, when the cell at `start` lies in such a range.
// The text's own ranges are the first `count` of `formats`.
std::optional<QColor> decorationColour(const QList<QTextLayout::FormatRange> &formats, qsizetype count, qsizetype &next,
                                       int start, const QColor &textColour) {
    // The ranges are in text order and apart: the one holding `start` is found going on.
    while (next < count && formats[next].start + formats[next].length <= start) {
        ++next;
    }
    if (next >= count || formats[next].start > start) {
        return std::nullopt;
    }
    const QTextCharFormat &format = formats[next].format;
    if (!format.fontUnderline() && !format.fontStrikeOut()) {
        return std::nullopt;
    }
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : textColour;
}

// Moves the ends of the text's own ranges (the first `count` of `formats`) that fall inside a
// cell to the cell's end: a cell split between two formats would be shaped as two pieces,
// each given the spacing meant for the whole cell. The cell takes its first unit's format.
void keepCellsWhole(QList<QTextLayout::FormatRange> &formats, qsizetype count,
                    const QList<std::pair<int, int>> &clusters) {
    const auto snapped = [&](int position) {
        const auto cell = std::partition_point(clusters.begin(), clusters.end(),
                                               [&](const std::pair<int, int> &c) { return c.second <= position; });
        return cell != clusters.end() && cell->first < position ? cell->second : position;
    };
    qsizetype kept = 0;
    for (qsizetype i = 0; i < count; ++i) {
        QTextLayout::FormatRange range = formats[i];
        const int start = snapped(range.start);
        const int end = snapped(range.start + range.length);
        if (end > start) {
            range.start = start;
            range.length = end - start;
            formats[kept++] = range;
        }
    }
    formats.remove(kept, count - kept);
}

}  // namespace

void EmojiCells::mark(QString &shown, const QFont &font, QList<QTextLayout::FormatRange> &formats,
                      const QColor &textColour) {
    cells_.clear();
    pixelSize_ = std::max(1, font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 4 / 3));
    const QList<std::pair<int, int>> clusters = EmojiFont::emojiClusters(shown);
    if (clusters.isEmpty()) {
        return;
    }
    keepCellsWhole(formats, formats.size(), clusters);
    const qsizetype runs = formats.size();  // the text's own ranges; the cells' come after them
    qsizetype nextRun = 0;
    // Emoji side by side with the same spacing and decoration share a range: a text of a
    // thousand emoji would otherwise hold a thousand formats.
    QTextLayout::FormatRange range{0, 0, {}};
    qreal rangeSpacing = 0;
    std::optional<QColor> rangeDecoration;
    const auto close = [&] {
        if (range.length > 0) {
            formats.append(range);
        }
    };
    for (const auto &[start, end] : clusters) {
        const QString emoji = shown.mid(start, end - start);
        const int units = end - start;
        const qreal spacing = cellSpacing(font, units, EmojiFont::textAdvance(emoji, pixelSize_));
        const std::optional<QColor> decoration = decorationColour(formats, runs, nextRun, start, textColour);
        cells_.append({start, emoji});
        const QString cell = cellText(units);
        for (int i = 0; i < units; ++i) {
            shown[start + i] = cell[i];
        }
        if (range.length > 0 && range.start + range.length == start && qFuzzyCompare(1 + spacing, 1 + rangeSpacing) &&
            decoration == rangeDecoration) {
            range.length += units;
            continue;
        }
        close();
        // The text's font, plain: only the width matters, and the range keeps the text's
        // underline and strike-out.
        QTextCharFormat format;
        format.setFontFamilies(font.families().isEmpty() ? QStringList{font.family()} : font.families());
        format.setProperty(QTextFormat::FontPixelSize, pixelSize_);
        format.setFontWeight(QFont::Normal);
        format.setFontItalic(false);
        format.setFontFixedPitch(false);
        format.setFontStyleStrategy(QFont::NoFontMerging);
        format.setForeground(Qt::transparent);
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(spacing);
        if (decoration) {
            format.setUnderlineColor(*decoration);  // drawn over the picture, as over text
        }
        range = {start, units, format};
        rangeSpacing = spacing;
        rangeDecoration = decoration;
    }
    close();
}

void EmojiCells::paint(QPainter &painter, const QTextLayout &layout, const QPointF &origin, const QRectF &sight) const {
    if (cells_.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal ascent = EmojiFont::textAscent(pixelSize_);
    const bool paragraphLeftToRight = CellEdge::isLeftToRight(layout.text(), layout.textOption().textDirection());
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
        const bool leftToRight = paragraphLeftToRight && CellEdge::runsLeftToRight(layout.text(), line);
        for (; cell != cells_.end() && cell->start < lineEnd; ++cell) {
            const qreal x = origin.x() + (leftToRight ? line.cursorToX(cell->start)
                                                      : CellEdge::left(line, cell->start, int(cell->emoji.size())));
            const QPixmap picture = EmojiFont::textPicture(cell->emoji, pixelSize_, ratio, painter.device());
            if (!picture.isNull()) {
                painter.drawPixmap(QPointF(x, top + line.ascent() - ascent), picture);
            }
        }
    }
}
