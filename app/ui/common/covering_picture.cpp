/*
 * Paints a picture so that it covers a rectangle without distortion, cropping the overflow equally
 * from both sides.
 */
#include "ui/common/covering_picture.h"

#include <QPainter>
#include <QPixmap>
#include <QRectF>

void paintCoveringPicture(QPainter &painter, const QRectF &target, const QPixmap &picture, qreal devicePixelRatio) {
    const QSizeF pixels = target.size() * devicePixelRatio;
    const QPixmap scaled = picture.scaled(pixels.toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // For example, a 100×50 target at ratio 2 needs 200×100 device pixels; a square picture scales
    // to 200×200, and rows 50 to 150 of it are drawn.
    QRectF source(QPointF(0, 0), pixels);
    source.moveCenter(QRectF(scaled.rect()).center());
    painter.drawPixmap(target, scaled, source);
}
