/*
 * Lays out plain text with its own QTextLayout, breaking at word boundaries or inside a word. The
 * same layOut routine serves heightForWidth, sizeHint and paintEvent, so the height reported to
 * layouts matches what is drawn. Padding is the contents margins plus twice margin() on each axis.
 */
#include "ui/common/wrapping_label.h"

#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

WrappingLabel::WrappingLabel(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

qreal WrappingLabel::layOut(QTextLayout &layout, qreal width) const {
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setText(text());
    layout.setFont(font());
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width is clamped to 1 so that a label narrower than its padding still gets a
        // positive line width.
        line.setLineWidth(std::max<qreal>(width, 1));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int WrappingLabel::horizontalPadding() const {
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin();
}

int WrappingLabel::verticalPadding() const {
    const QMargins margins = contentsMargins();
    return margins.top() + margins.bottom() + 2 * margin();
}

int WrappingLabel::heightForWidth(int width) const {
    QTextLayout layout;
    // For example, width 200 with side margins of 4 each and margin() 2 lays the text out at 188;
    // three lines of 17 px give 51, plus the vertical padding.
    return static_cast<int>(std::ceil(layOut(layout, width - horizontalPadding()))) + verticalPadding();
}

QSize WrappingLabel::sizeHint() const {
    // As wide as the text on one line; the layout it sits in narrows it as needed.
    QTextLayout layout;
    // With the widest possible line width the text breaks only at its own newlines, so
    // maximumWidth is the width of its longest natural line.
    layOut(layout, QWIDGETSIZE_MAX);
    const int width = static_cast<int>(std::ceil(layout.maximumWidth())) + horizontalPadding();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.maxWidth() + horizontalPadding(), metrics.height() + verticalPadding()};
}

void WrappingLabel::paintEvent(QPaintEvent *) {
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextLayout layout;
    const qreal height = layOut(layout, area.width());
    qreal top = area.top();
    // For example, with an area bottom of 99 and text 40 high, top becomes 60, so the last line
    // ends on the area's last row.
    if (alignment() & Qt::AlignBottom) {
        top = area.bottom() + 1 - height;
    } else if (alignment() & Qt::AlignVCenter) {
        top = area.top() + (area.height() - height) / 2;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // When the text is taller than the area, top is clamped to the area's top, so the first lines
    // stay visible and the overflow runs off the bottom.
    layout.draw(&painter, QPointF(area.left(), std::max<qreal>(top, area.top())));
}
