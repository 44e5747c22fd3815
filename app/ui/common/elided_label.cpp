#include "ui/common/elided_label.h"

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
        qsizetype cut = TextStart::graphemeStartAtOrBefore(text, length);
        if (cut == 0) {
            // One character longer than that (a chain of joined emoji): cut between code points.
            cut = text[length - 1].isHighSurrogate() ? length - 1 : length;
        }
        const QString start = text.left(cut);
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
        shown_ = {text(), area.width(), font(),
                  metrics.elidedText(startPast(text(), metrics, area.width()), Qt::ElideRight, area.width())};
    }
    style()->drawItemText(&painter, area, int(alignment()) | Qt::TextSingleLine, palette(), isEnabled(), shown_.elided,
                          foregroundRole());
}
