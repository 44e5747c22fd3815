/*
 * Shows an image scaled to fit and centred in the widget, with a square crop rectangle, kept in
 * image pixels, that the mouse moves or resizes. Widget and image coordinates are converted
 * through imageArea and scale, both recomputed from the current size, so the crop survives
 * resizing. A press picks what to drag, stores the press point in image pixels and the crop as it
 * was at that moment. Each move recomputes the crop from those stored values rather than from the
 * previous move. setCropRect and corner drags both keep the square inside the image and at least
 * minimumSide wide.
 */
#include "ui/profile_photo/crop_area.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

constexpr qreal kHandleReach = 18;  // widget pixels around a corner that grab it
constexpr qreal kHandleLength = 18;

}  // namespace

CropArea::CropArea(QImage image, QWidget *parent) : QWidget(parent), image_(std::move(image)) {
    setObjectName(QStringLiteral("cropArea"));
    setMinimumSize(240, 240);
    setMouseTracking(true);
    if (!image_.isNull()) {
        // 5 % to 95 % of each side, made square around the same centre.
        const QRectF inner(image_.width() * 0.05, image_.height() * 0.05, image_.width() * 0.9, image_.height() * 0.9);
        const qreal side = std::min(inner.width(), inner.height());
        setCropRect(QRectF(inner.center().x() - side / 2, inner.center().y() - side / 2, side, side));
    }
}

qreal CropArea::minimumSide() const {
    // Smaller images lower the minimum to their shorter side so that the clamps always have a
    // valid range; an 80 by 200 image allows a side of 80.
    return std::min<qreal>({kMinimumSide, qreal(image_.width()), qreal(image_.height())});
}

void CropArea::setCropRect(const QRectF &rect) {
    // The side is the request's shorter side, clamped between minimumSide and the image's shorter
    // side, and the corner is then pushed inside so the whole square fits. For example, in a 400
    // by 300 image, a request of (350,10,120,200) becomes side 120 at x 280.
    const qreal maxSide = std::min(image_.width(), image_.height());
    const qreal side = std::clamp(std::min(rect.width(), rect.height()), minimumSide(), maxSide);
    const qreal x = std::clamp(rect.x(), 0.0, image_.width() - side);
    const qreal y = std::clamp(rect.y(), 0.0, image_.height() - side);
    crop_ = QRectF(x, y, side, side);
    update();
}

QImage CropArea::croppedImage() const {
    if (image_.isNull()) {
        return {};
    }
    // Rounded to whole pixels and intersected with the image, so rounding never reaches past its
    // edge.
    return image_.copy(crop_.toRect().intersected(image_.rect()));
}

QRectF CropArea::imageArea() const {
    if (image_.isNull()) {
        return {};
    }
    const qreal s = scale();
    const QSizeF shown(image_.width() * s, image_.height() * s);
    return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

qreal CropArea::scale() const {
    if (image_.isNull()) {
        return 1;
    }
    // The smaller ratio fits the whole image without distortion; for example, a 1000 by 500 image
    // in a 400 by 400 widget scales by 0.4 and is drawn at 400 by 200 at y 100.
    return std::min(width() / qreal(image_.width()), height() / qreal(image_.height()));
}

QRectF CropArea::toWidget(const QRectF &imageRect) const {
    const QRectF area = imageArea();
    const qreal s = scale();
    return QRectF(area.x() + imageRect.x() * s, area.y() + imageRect.y() * s, imageRect.width() * s,
                  imageRect.height() * s);
}

QPointF CropArea::toImage(const QPointF &widgetPoint) const {
    const QRectF area = imageArea();
    // The inverse of toWidget: it subtracts the drawn image's offset, then divides by the scale.
    return (widgetPoint - area.topLeft()) / scale();
}

void CropArea::paintEvent(QPaintEvent *) {
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF area = imageArea();
    painter.drawImage(area, image_);
    const QRectF box = toWidget(crop_);

    // The scrim fills the drawn image minus the crop box, leaving the box undimmed.
    QPainterPath outside;
    outside.addRect(area);
    QPainterPath inside;
    inside.addRect(box);
    painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 140));  // 55 %

    QColor grid(Qt::white);
    grid.setAlphaF(0.7);
    painter.setPen(QPen(grid, 1));
    painter.drawRect(box);
    // Draws two lines each way, at one third and two thirds of the box.
    for (int i = 1; i < 3; ++i) {
        const qreal dx = box.width() * i / 3;
        const qreal dy = box.height() * i / 3;
        painter.drawLine(QPointF(box.left() + dx, box.top()), QPointF(box.left() + dx, box.bottom()));
        painter.drawLine(QPointF(box.left(), box.top() + dy), QPointF(box.right(), box.top() + dy));
    }
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap));
    const QPointF corners[] = {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()};
    for (const QPointF &corner : corners) {
        // Each handle's arms point inward from their corner, for example right and down at the top
        // left and left and up at the bottom right.
        const qreal sx = corner.x() == box.left() ? 1 : -1;
        const qreal sy = corner.y() == box.top() ? 1 : -1;
        painter.drawLine(corner, corner + QPointF(sx * kHandleLength, 0));
        painter.drawLine(corner, corner + QPointF(0, sy * kHandleLength));
    }
}

void CropArea::mousePressEvent(QMouseEvent *event) {
    const QRectF box = toWidget(crop_);
    const QPointF p = event->position();
    auto near = [&](const QPointF &corner) { return QLineF(p, corner).length() <= kHandleReach; };
    // Corners are tested before the inside, so a press near a corner resizes instead of moving; a
    // press elsewhere sets none, and the moves that follow do nothing.
    if (near(box.topLeft())) {
        drag_ = Drag::topLeft;
    } else if (near(box.topRight())) {
        drag_ = Drag::topRight;
    } else if (near(box.bottomLeft())) {
        drag_ = Drag::bottomLeft;
    } else if (near(box.bottomRight())) {
        drag_ = Drag::bottomRight;
    } else if (box.contains(p)) {
        drag_ = Drag::move;
    } else {
        drag_ = Drag::none;
    }
    dragStart_ = toImage(p);
    cropAtStart_ = crop_;
}

void CropArea::mouseMoveEvent(QMouseEvent *event) {
    if (drag_ == Drag::none) {
        return;
    }
    // The movement since the press, in image pixels, is applied to the crop as it was at the
    // press.
    const QPointF delta = toImage(event->position()) - dragStart_;
    const QRectF r = cropAtStart_;
    if (drag_ == Drag::move) {
        // A move goes through setCropRect, which keeps the same side and stops the square at the
        // image edges.
        setCropRect(r.translated(delta));
        return;
    }
    // The opposite corner stays; the side follows the larger of the two movements.
    const qreal maxSide = std::min(image_.width(), image_.height());
    // sideFor grows the side by the larger of the two movements, signed so that moving away from
    // the fixed corner is positive, and clamps the result as setCropRect does.
    auto sideFor = [&](qreal dx, qreal dy) { return std::clamp(r.width() + std::max(dx, dy), minimumSide(), maxSide); };
    qreal side = 0;
    switch (drag_) {
        case Drag::bottomRight:
            // Each case also caps the side by the room between the fixed corner and the image
            // edges it grows toward. For example, dragging the bottom right of (100,100,200,200)
            // by (80,30) in a 400 by 350 image asks for 280 but is capped at 250.
            side = std::min({sideFor(delta.x(), delta.y()), image_.width() - r.left(), image_.height() - r.top()});
            crop_ = QRectF(r.left(), r.top(), side, side);
            break;
        case Drag::topLeft:
            // After the sign flip, dragging up and left gives positive values, and the fixed
            // corner's right and bottom bound the side.
            side = std::min({sideFor(-delta.x(), -delta.y()), r.right(), r.bottom()});
            crop_ = QRectF(r.right() - side, r.bottom() - side, side, side);
            break;
        case Drag::topRight:
            side = std::min({sideFor(delta.x(), -delta.y()), image_.width() - r.left(), r.bottom()});
            crop_ = QRectF(r.left(), r.bottom() - side, side, side);
            break;
        case Drag::bottomLeft:
            side = std::min({sideFor(-delta.x(), delta.y()), r.right(), image_.height() - r.top()});
            crop_ = QRectF(r.right() - side, r.top(), side, side);
            break;
        default:
            break;
    }
    // Corner drags set crop_ directly rather than through setCropRect, so this update is their
    // only repaint.
    update();
}

void CropArea::mouseReleaseEvent(QMouseEvent *) {
    drag_ = Drag::none;
}
