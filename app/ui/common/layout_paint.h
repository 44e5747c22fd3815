#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// Small painting helpers the signed-in layout's pieces share.
namespace LayoutPaint {

QColor withOpacity(QColor colour, double opacity);
QString css(const QColor &colour);

// A red pill with the count (99+ above 99), its top-right corner at `topRight`.
void countBadge(QPainter &painter, const QPointF &topRight, qint64 count);

// The keyboard-focus ring around a rounded box.
void focusRing(QPainter &painter, const QRectF &box, qreal radius, const QColor &accent);

// Material colours the live-call indicators use.
inline constexpr QColor kCallGreen = QColor(0x4C, 0xAF, 0x50);

}  // namespace LayoutPaint
