#include "ui/common/elided_label.h"

#include <QPainter>
#include <QtMath>

#include <algorithm>

ElidedLabel::ElidedLabel(QWidget *parent) : ElidedLabel(QString(), parent) {}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setMaximumLines(int lines) {
    maximumLines_ = std::max(1, lines);
    setWordWrap(maximumLines_ > 1);  // what layouts read to give a label the width to wrap in
    updateGeometry();
    update();
}

QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    const int across = margins.left() + margins.right();
    int textWidth = 0;
    if (maximumWidth() < QWIDGETSIZE_MAX) {
        measured_.fit(text(), font(), maximumWidth() - across, Qt::ElideRight, maximumLines_);
        textWidth = qCeil(measured_.width());
    }
    const int height =
        maximumLines_ > 1 ? heightForWidth(width()) : fontMetrics().height() + margins.top() + margins.bottom();
    return QSize(across + textWidth, height);
}

QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right(), sizeHint().height());  // narrower, the text is cut
}

bool ElidedLabel::hasHeightForWidth() const {
    return maximumLines_ > 1;
}

int ElidedLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    int lines = 1;
    if (maximumLines_ > 1) {  // counted as fitted, without laying out the lines to draw them
        lines = std::max<int>(
            1,
            int(WholeEmoji::wrapped(text(), font(), width - margins.left() - margins.right(), maximumLines_).size()));
    }
    return qCeil(lines * QFontMetricsF(font()).height()) + margins.top() + margins.bottom();
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect area = contentsRect();
    // Kept between paints: the window repaints a label far more often than its text changes.
    shown_.fit(text(), font(), area.width(), Qt::ElideRight, maximumLines_);
    painter.setPen(isEnabled() ? palette().color(foregroundRole())
                               : palette().color(QPalette::Disabled, foregroundRole()));
    shown_.draw(painter, area, alignment());
}
