#include "ui/emoji/whole_emoji.h"

#include <QFontInfo>
#include <QPainter>
#include <QTextLine>

#include "ui/conversation/formatting/emoji_cells.h"
#include "ui/emoji/emoji_font.h"
#include "utils/elided_text.h"

namespace WholeEmoji {

QList<QTextLayout::FormatRange> formats(QStringView text) {
    QList<QTextLayout::FormatRange> ranges;
    const QList<std::pair<int, int>> clusters = EmojiFont::emojiClusters(text);
    if (clusters.isEmpty()) {
        return ranges;
    }
    QTextCharFormat alone;
    alone.setFontFamilies({EmojiFont::family()});
    alone.setFontStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    // The colour font has one weight and no italic: a bold or italic run does not skew it.
    alone.setFontWeight(QFont::Normal);
    alone.setFontItalic(false);
    for (const auto &[start, end] : clusters) {
        if (!EmojiFont::hasAllOf(text.sliced(start, end - start).toString())) {
            continue;  // the font for what the colour font lacks is found as for any text
        }
        if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == start) {
            ranges.last().length += end - start;  // emoji side by side share one range
        } else {
            ranges.append({start, end - start, alone});
        }
    }
    return ranges;
}

qreal advance(QStringView text, const QFontMetricsF &metrics, int pixelSize) {
    qreal width = 0;
    qsizetype at = 0;
    for (const auto &[start, end] : EmojiFont::emojiClusters(text)) {
        if (start > at) {
            width += metrics.horizontalAdvance(text.sliced(at, start - at).toString());
        }
        width += EmojiFont::textAdvance(text.sliced(start, end - start).toString(), pixelSize);
        at = end;
    }
    if (at < text.size()) {
        width += metrics.horizontalAdvance(text.sliced(at).toString());
    }
    return width;
}

QString elided(const QString &text, const QFont &font, qreal width) {
    const QFontMetricsF metrics(font);
    const int pixelSize = QFontInfo(font).pixelSize();
    return ElidedText::of(text, Qt::ElideRight, width,
                          [&](QStringView stretch) { return advance(stretch, metrics, pixelSize); });
}

struct Line::Laid {
    QTextLayout layout;
    EmojiCells emoji;
};

Line::Line(const QString &text, const QFont &font, const QList<QTextLayout::FormatRange> &formats) {
    auto laid = std::make_shared<Laid>();
    QString shown = text;
    QList<QTextLayout::FormatRange> ranges = formats;
    QFont sized = font;
    if (sized.pixelSize() <= 0) {  // the cells are measured in pixels
        sized.setPixelSize(QFontInfo(font).pixelSize());
    }
    laid->emoji.mark(shown, sized, ranges);
    laid->layout.setText(shown);
    laid->layout.setFont(sized);
    laid->layout.setFormats(ranges);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    laid->layout.setTextOption(option);
    laid->layout.setCacheEnabled(true);
    laid->layout.beginLayout();
    QTextLine line = laid->layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
    }
    laid->layout.endLayout();
    laid_ = std::move(laid);
}

qreal Line::width() const {
    return laid_ && laid_->layout.lineCount() > 0 ? laid_->layout.lineAt(0).naturalTextWidth() : 0;
}

qreal Line::ascent() const {
    return laid_ && laid_->layout.lineCount() > 0 ? laid_->layout.lineAt(0).ascent() : 0;
}

void Line::draw(QPainter &painter, qreal left, qreal baseline) const {
    if (!laid_ || laid_->layout.lineCount() == 0) {
        return;
    }
    // A right-to-left line is laid out against the right of its (very wide) width.
    const QTextLine line = laid_->layout.lineAt(0);
    const QPointF origin(left - line.naturalTextRect().left(), baseline - line.ascent());
    // The pictures first: an underline or a strike-out goes over them, as over text.
    laid_->emoji.paint(painter, laid_->layout, origin, QRectF());
    laid_->layout.draw(&painter, origin);
}

}  // namespace WholeEmoji
