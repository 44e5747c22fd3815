#include "ui/common/elided_label.h"

#include <QPainter>
#include <QStyle>

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right(), fontMetrics().height() + margins.top() + margins.bottom());
}

QSize ElidedLabel::minimumSizeHint() const {
    return sizeHint();
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect area = contentsRect();
    if (shown_.width != area.width() || shown_.text != text() || shown_.font != font()) {
        // Drawn with each emoji as one picture: as plain text a keycap or a joined sequence
        // falls apart in two.
        shown_ = {text(), area.width(), font(),
                  WholeEmoji::Line(WholeEmoji::elided(text(), font(), area.width()), font())};
    }
    const WholeEmoji::Line &line = shown_.line;
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    qreal left = area.left();
    if (align & Qt::AlignRight) {
        left = area.right() + 1 - line.width();
    } else if (align & Qt::AlignHCenter) {
        left = area.left() + (area.width() - line.width()) / 2;
    }
    const QFontMetricsF metrics(font());
    qreal top = area.top();
    if (align & Qt::AlignBottom) {
        top = area.bottom() + 1 - metrics.height();
    } else if (!(align & Qt::AlignTop)) {
        top = area.top() + (area.height() - metrics.height()) / 2;
    }
    painter.setPen(isEnabled() ? palette().color(foregroundRole())
                               : palette().color(QPalette::Disabled, foregroundRole()));
    line.draw(painter, left, top + metrics.ascent());
}
