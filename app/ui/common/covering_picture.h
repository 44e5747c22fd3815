#pragma once

#include <QtGlobal>

class QPainter;
class QPixmap;
class QRectF;

// Paints `picture` over `target`, scaled smoothly (area-averaged at the device's pixel
// ratio) until it covers it and cropped to its middle. The caller clips to its shape.
void paintCoveringPicture(QPainter &painter, const QRectF &target, const QPixmap &picture, qreal devicePixelRatio);
