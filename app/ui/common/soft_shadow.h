#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

// A blurred rounded-rectangle shadow, drawn once per size and kept: paint it at the
// shape's top-left minus `margin()` (plus the shadow's offset).
class SoftShadow {
public:
    SoftShadow(qreal cornerRadius, int blur, QColor colour);

    const QImage &imageFor(const QSize &shape);
    int margin() const { return blur_ + blur_ / 2; }

private:
    qreal radius_;
    int blur_;
    QColor colour_;
    QSize cachedSize_;
    QImage cached_;
};
