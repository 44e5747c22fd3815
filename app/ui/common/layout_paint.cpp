/*
 * Stateless painting helpers: colour transparency, CSS colour text, a count badge and a focus
 * ring. The two drawing helpers save and restore the painter around their changes.
 */
#include "ui/common/layout_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace LayoutPaint {

QColor withOpacity(QColor colour, double opacity) {
    // Multiplies the existing alpha rather than replacing it: a colour at alpha 0.5 with opacity
    // 0.8 ends at 0.4.
    colour.setAlphaF(static_cast<float>(opacity * colour.alphaF()));
    return colour;
}

QString css(const QColor &colour) {
    // The alpha is written as the 0 to 1 fraction that alphaF gives, for example rgba(255, 0, 0,
    // 0.5).
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF());
}

void countBadge(QPainter &painter, const QPointF &topRight, qint64 count) {
    const QString text = count > 99 ? QStringLiteral("99+") : QString::number(count);
    QFont font = painter.font();
    font.setPixelSize(10);
    font.setWeight(QFont::Bold);
    const QFontMetricsF metrics(font);
    const qreal height = 16;
    // The badge is at least a 16 px circle, and otherwise the text advance plus 4 px on each side,
    // so "99+" grows it wider than 16.
    const qreal width = std::max(height, metrics.horizontalAdvance(text) + 8);
    const QRectF pill(topRight.x() - width, topRight.y(), width, height);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(pill, height / 2, height / 2);
    painter.fillPath(shape, QColor(0xE5, 0x39, 0x35));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pill, Qt::AlignCenter, text);
    painter.restore();
}

void focusRing(QPainter &painter, const QRectF &box, qreal radius, const QColor &accent) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(accent, 0.8), 2));
    // Inset by half the 2 px pen, so the stroke stays inside box.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

}  // namespace LayoutPaint
