/*
 * Lays out, measures and draws short texts so that each emoji shows as one picture of the colour
 * font. formats gives ranges for Qt's own layout. advance and elided measure the plain text with
 * font metrics and each emoji by EmojiFont::textAdvance. wrapped breaks a flattened text in a
 * QTextLayout whose emoji EmojiCells has marked. Line holds one unwrapped, cached layout and
 * paints the emoji pictures under its text. FittedText keeps its Lines and lays them out again
 * only when the text, font, width, mode or line count changes.
 */
#include "ui/emoji/whole_emoji.h"

#include <QFontInfo>
#include <QPainter>
#include <QStyle>
#include <QTextLine>

#include <algorithm>

#include "ui/emoji/emoji_cells.h"
#include "ui/emoji/emoji_font.h"
#include "utils/elided_text.h"

namespace WholeEmoji {

namespace {

// `font` sized in pixels: emoji cells are measured in pixels.
QFont inPixels(const QFont &font) {
    QFont sized = font;
    // A font sized in points has no pixel size; QFontInfo gives the one it resolves to.
    if (sized.pixelSize() <= 0) {
        sized.setPixelSize(QFontInfo(font).pixelSize());
    }
    return sized;
}

// `text` with its line and paragraph breaks as spaces: shown in lines of its own breaking.
QString flattened(const QString &text) {
    QString flat = text;
    for (QChar &c : flat) {
        // Each break becomes exactly one space, so the length and every position stay as they
        // were.
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            c = u' ';
        }
    }
    return flat;
}

}  // namespace

QList<QTextLayout::FormatRange> formats(QStringView text) {
    QList<QTextLayout::FormatRange> ranges;
    const QList<std::pair<int, int>> clusters = EmojiFont::emojiClusters(text);
    if (clusters.isEmpty()) {
        return ranges;
    }
    QTextCharFormat alone;
    alone.setFontFamilies({EmojiFont::family()});
    // NoFontMerging stops Qt from taking any character of the range from another font.
    alone.setFontStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    // The colour font has one weight and no italic: a bold or italic run does not skew it.
    alone.setFontWeight(QFont::Normal);
    alone.setFontItalic(false);
    for (const auto &[start, end] : clusters) {
        if (!EmojiFont::hasAllOf(text.sliced(start, end - start).toString())) {
            continue;  // the font for what the colour font lacks is found as for any text
        }
        // For example, clusters (0,2) and (2,4) become one range, start 0 and length 4, while a
        // later cluster (5,7) starts a new range.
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
    // Clusters are read in text order. The text between them is measured with metrics, and each
    // cluster by its picture: for "a😀b" that is a, then the emoji, then b.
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

QString elided(const QString &text, const QFont &font, qreal width, Qt::TextElideMode mode) {
    const QFontMetricsF metrics(font);
    const int pixelSize = QFontInfo(font).pixelSize();
    // ElidedText calls advance only on the stretches it needs to measure.
    return ElidedText::of(text, mode, width, [&](QStringView stretch) { return advance(stretch, metrics, pixelSize); });
}

QStringList wrapped(const QString &text, const QFont &font, qreal width, int maxLines) {
    const QString flat = flattened(text);
    if (maxLines <= 1) {
        // One line needs no layout: the flattened text is just elided to the width.
        return {elided(flat, font, width)};
    }
    // Broken with each emoji as its cell, as wide as its picture: the positions stay those of
    // the text, and no line ends inside an emoji.
    const QFont sized = inPixels(font);
    QString marked = flat;
    QList<QTextLayout::FormatRange> ranges;
    EmojiCells cells;
    // mark edits both marked and ranges. The layout is made from its result, but lines are cut
    // from flat.
    cells.mark(marked, sized, ranges);
    QTextLayout layout(marked, sized);
    layout.setFormats(ranges);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);  // a long word is broken, not cut off
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // On the last allowed line, all text from its start is elided into it, so leftover text
        // ends in "…". With maxLines 3, the first two lines are plain and the third takes the
        // rest.
        if (lines.size() == maxLines - 1) {
            lines.append(elided(flat.mid(line.textStart()).trimmed(), font, width));
            break;
        }
        // The layout's positions are used on flat, so a line holds the real text rather than the
        // marked copy.
        lines.append(flat.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

struct Line::Laid {
    QTextLayout layout;
    EmojiCells emoji;
};

Qt::LayoutDirection directionOf(const QString &text) {
    return text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
}

Line::Line(const QString &text, const QFont &font, const QList<QTextLayout::FormatRange> &formats,
           Qt::LayoutDirection direction) {
    // The layout is built in full, then shared as const by every copy of the Line.
    auto laid = std::make_shared<Laid>();
    QString shown = text;
    QList<QTextLayout::FormatRange> ranges = formats;
    const QFont sized = inPixels(font);
    laid->emoji.mark(shown, sized, ranges);
    laid->layout.setText(shown);
    laid->layout.setFont(sized);
    laid->layout.setFormats(ranges);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(direction);
    laid->layout.setTextOption(option);
    laid->layout.setCacheEnabled(true);
    laid->layout.beginLayout();
    QTextLine line = laid->layout.createLine();
    if (line.isValid()) {
        // NoWrap already keeps the text on one line; the very wide width only gives it room.
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
    }
    laid->layout.endLayout();
    laid_ = std::move(laid);
}

qreal Line::width() const {
    // A default-constructed Line measures 0 wide and 0 high.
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
    // Subtracting the text rect's left edge puts the first drawn pixel at `left`, even for a
    // right-to-left line laid out against a far right edge.
    const QPointF origin(left - line.naturalTextRect().left(), baseline - line.ascent());
    // The pictures first: an underline or a strike-out goes over them, as over text.
    laid_->emoji.paint(painter, laid_->layout, origin, QRectF());
    laid_->layout.draw(&painter, origin);
}

void FittedText::fit(const QString &text, const QFont &font, qreal width, Qt::TextElideMode mode, int maxLines) {
    // The cheap values are compared first; the text and font are compared only when all of those
    // match.
    if (width == width_ && mode == mode_ && maxLines == maxLines_ && text == text_ && font == font_) {
        return;
    }
    text_ = text;
    font_ = font;
    width_ = width;
    mode_ = mode;
    maxLines_ = maxLines;
    lines_.clear();
    if (maxLines <= 1) {
        // A single line takes its direction from its own first letter.
        lines_.append(Line(elided(flattened(text), font, width, mode), font));
        return;
    }
    // Every line of a wrapped text takes the whole paragraph's direction.
    const Qt::LayoutDirection direction = directionOf(text);
    for (const QString &line : wrapped(text, font, width, maxLines)) {
        lines_.append(Line(line, font, {}, direction));
    }
}

void FittedText::draw(QPainter &painter, const QRectF &box, Qt::Alignment alignment) const {
    // visualAlignment turns leading and trailing alignment into left and right for the painter's
    // direction.
    const Qt::Alignment align = QStyle::visualAlignment(painter.layoutDirection(), alignment);
    const QFontMetricsF metrics(font_);
    qreal top = box.top();
    if (align & Qt::AlignBottom) {
        // The block is placed at the bottom or the top of the box, or else centred, using its
        // height of one font height per line.
        top = box.bottom() - height();
    } else if (!(align & Qt::AlignTop)) {
        top = box.top() + (box.height() - height()) / 2;
    }
    for (const Line &line : lines_) {
        qreal left = box.left();
        if (align & Qt::AlignRight) {
            left = box.right() - line.width();
        } else if (align & Qt::AlignHCenter) {
            left = box.left() + (box.width() - line.width()) / 2;
        }
        // Each baseline sits one font ascent below the line's top, rounded to whole pixels. The
        // next line starts one font height lower.
        line.draw(painter, qRound(left), qRound(top + metrics.ascent()));
        top += metrics.height();
    }
}

void FittedText::draw(QPainter &painter, const QRectF &box, Qt::Alignment alignment, const QString &text,
                      Qt::TextElideMode mode, int maxLines) {
    // The box's width and the painter's font decide the fit; an unchanged call reuses the lines.
    fit(text, painter.font(), box.width(), mode, maxLines);
    draw(painter, box, alignment);
}

qreal FittedText::width() const {
    qreal widest = 0;
    for (const Line &line : lines_) {
        widest = std::max(widest, line.width());
    }
    return widest;
}

qreal FittedText::height() const {
    // No fitted lines give a height of 0.
    return QFontMetricsF(font_).height() * qreal(lines_.size());
}

}  // namespace WholeEmoji
