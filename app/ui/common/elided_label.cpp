#include "ui/common/elided_label.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include "utils/text_start.h"

namespace {

// The start of `text` that already runs past `width`, or all of it: eliding measures every
// character it is given, and a strip's text may hold hundreds of emoji, each measured by
// decoding the colour font's bitmap, where a few dozen show. Grows by doubling, so what is
// measured stays within a few times what shows.
QString startPast(const QString &text, const QFontMetricsF &metrics, qreal width) {
    for (qsizetype length = 32; length < text.size(); length *= 2) {
        const QString start = text.left(TextStart::cutAtOrBefore(text, length));
        if (metrics.horizontalAdvance(start) > width) {
            return start;
        }
    }
    return text;
}

}  // namespace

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
        const QFontMetricsF metrics(font());
        const QString elided =
            metrics.elidedText(startPast(text(), metrics, area.width()), Qt::ElideRight, area.width());
        // Drawn with each emoji as one picture: as plain text a keycap or a joined sequence
        // falls apart in two.
        shown_ = {text(), area.width(), font(), WholeEmoji::Line(elided, font())};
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
