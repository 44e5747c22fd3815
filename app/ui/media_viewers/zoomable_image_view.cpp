#include "ui/media_viewers/zoomable_image_view.h"

#include <QApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QWheelEvent>

#include "themes/material_icons.h"

namespace {

constexpr qreal kWheelStep = 1.25;
constexpr qreal kDoubleClickZoom = 2.5;
constexpr int kDragSlop = 4;

// The size a photo of `full` pixels is decoded at first: the largest halving of it (which
// a JPEG decoder produces without a separate scaling pass) that covers at least three
// quarters of its fitted size in `box`; the full decode replaces it moments later.
QSize quickSize(const QSize &full, const QSize &box) {
    const QSize fitted = full.scaled(box, Qt::KeepAspectRatio);
    QSize size = full;
    while (size.width() / 2 >= fitted.width() * 3 / 4 && size.height() / 2 >= fitted.height() * 3 / 4 &&
           size.width() / 2 > 0) {
        size = QSize(size.width() / 2, size.height() / 2);
    }
    return size;
}

}  // namespace

ZoomableImageView::ZoomableImageView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zoomableImageView"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

ZoomableImageView::~ZoomableImageView() {
    ++generation_;
}

void ZoomableImageView::clear() {
    ++generation_;
    levels_.clear();
    imageSize_ = QSize();
    broken_ = false;
    fullLoaded_ = false;
    announced_ = false;
    zoom_ = 1.0;
    offset_ = {};
    update();
}

void ZoomableImageView::setImage(const QImage &image) {
    clear();
    if (image.isNull()) {
        broken_ = true;
        return;
    }
    imageSize_ = image.size();
    acceptLevels(generation_, {Level{image, 1.0}}, true);
}

void ZoomableImageView::setFile(const QString &path) {
    clear();
    const quint64 generation = generation_;
    const qreal dpr = devicePixelRatioF();
    QSize box = (size().isEmpty() ? QSize(1920, 1080) : size()) * dpr;
    QPointer<ZoomableImageView> self(this);
    // Results come back through the application object, which lives on this thread, and
    // are dropped when the view or its file changed meanwhile.
    auto deliver = [self, generation](QList<Level> levels, bool full, QSize fullSize) {
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, levels = std::move(levels), full, fullSize]() mutable {
                if (self && self->generation_ == generation) {
                    if (!fullSize.isEmpty()) {
                        self->imageSize_ = fullSize;
                    }
                    self->acceptLevels(generation, std::move(levels), full);
                }
            },
            Qt::QueuedConnection);
    };
    QThreadPool::globalInstance()->start([path, box, deliver] {
        QImageReader probe(path);
        probe.setAutoTransform(true);
        QSize full = probe.size();
        if (full.isValid() && probe.transformation().testFlag(QImageIOHandler::TransformationRotate90)) {
            full.transpose();
        }
        if (full.isValid() && (full.width() > box.width() || full.height() > box.height())) {
            QImageReader quick(path);
            quick.setAutoTransform(true);
            const QSize wanted = quickSize(full, box);
            quick.setScaledSize(probe.transformation().testFlag(QImageIOHandler::TransformationRotate90)
                                    ? wanted.transposed()
                                    : wanted);
            QImage first = quick.read();
            if (!first.isNull()) {
                const qreal scale = qreal(first.width()) / full.width();
                deliver({Level{first, scale}}, false, full);
            }
        }
        QImageReader reader(path);
        reader.setAutoTransform(true);
        QImage image = reader.read();
        if (image.isNull()) {
            deliver({}, true, QSize());
            return;
        }
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied) {
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                  : QImage::Format_RGB32);
        }
        QList<Level> levels{Level{image, 1.0}};
        while (levels.last().image.width() > 512 && levels.last().image.height() > 512) {
            const QImage &previous = levels.last().image;
            QImage half = previous.scaled(previous.width() / 2, previous.height() / 2, Qt::IgnoreAspectRatio,
                                          Qt::SmoothTransformation);
            levels.append(Level{half, qreal(half.width()) / image.width()});
        }
        deliver(std::move(levels), true, image.size());
    });
}

void ZoomableImageView::acceptLevels(quint64 generation, QList<Level> levels, bool full) {
    if (generation != generation_) {
        return;
    }
    if (levels.isEmpty()) {
        if (levels_.isEmpty()) {
            broken_ = true;
        }
        fullLoaded_ = full;
        update();
        return;
    }
    if (full || levels_.isEmpty()) {
        levels_ = std::move(levels);
    }
    fullLoaded_ = full;
    if (imageSize_.isEmpty()) {
        imageSize_ = levels_.first().image.size();
    }
    clampOffset();
    update();
}

qreal ZoomableImageView::fitScale() const {
    if (imageSize_.isEmpty() || width() <= 0 || height() <= 0) {
        return 1.0;
    }
    return std::min(qreal(width()) / imageSize_.width(), qreal(height()) / imageSize_.height());
}

QRectF ZoomableImageView::imageRect() const {
    const qreal scale = fitScale() * zoom_;
    const QSizeF shown(imageSize_.width() * scale, imageSize_.height() * scale);
    const QPointF centre = QRectF(rect()).center() + offset_;
    return {centre.x() - shown.width() / 2, centre.y() - shown.height() / 2, shown.width(), shown.height()};
}

void ZoomableImageView::clampOffset() {
    const qreal scale = fitScale() * zoom_;
    const qreal spareX = std::max<qreal>(0, (imageSize_.width() * scale - width()) / 2);
    const qreal spareY = std::max<qreal>(0, (imageSize_.height() * scale - height()) / 2);
    offset_.setX(std::clamp(offset_.x(), -spareX, spareX));
    offset_.setY(std::clamp(offset_.y(), -spareY, spareY));
}

const ZoomableImageView::Level &ZoomableImageView::levelFor(qreal viewScale) const {
    // The smallest copy that still has a pixel for every device pixel.
    for (qsizetype i = levels_.size() - 1; i > 0; --i) {
        if (levels_[i].scale >= viewScale) {
            return levels_[i];
        }
    }
    return levels_.first();
}

void ZoomableImageView::zoomBy(qreal factor, QPointF anchor) {
    if (levels_.isEmpty()) {
        return;
    }
    const qreal next = std::clamp(zoom_ * factor, 1.0, kMaxZoom);
    if (qFuzzyCompare(next, zoom_)) {
        return;
    }
    const QPointF centre = QRectF(rect()).center();
    // Keep the image point under the anchor where it is.
    offset_ = anchor - centre - (anchor - centre - offset_) * (next / zoom_);
    zoom_ = next;
    clampOffset();
    update();
}

void ZoomableImageView::panBy(QPointF delta) {
    offset_ += delta;
    clampOffset();
    update();
}

void ZoomableImageView::resetZoom() {
    zoom_ = 1.0;
    offset_ = {};
    update();
}

void ZoomableImageView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (broken_) {
        QColor color(Qt::white);
        color.setAlphaF(0.54f);
        MaterialIcons::paint(painter, QRectF(QRectF(rect()).center() - QPointF(36, 36), QSizeF(72, 72)),
                             QStringLiteral("broken_image"), color);
        return;
    }
    if (levels_.isEmpty()) {
        return;
    }
    const QRectF target = imageRect();
    const QRectF visible = target.intersected(QRectF(rect()));
    if (visible.isEmpty()) {
        return;
    }
    const Level &level = levelFor(fitScale() * zoom_ * devicePixelRatioF());
    const qreal sx = level.image.width() / target.width();
    const qreal sy = level.image.height() / target.height();
    const QRectF source((visible.x() - target.x()) * sx, (visible.y() - target.y()) * sy, visible.width() * sx,
                        visible.height() * sy);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(visible, level.image, source);
    if (!announced_) {
        announced_ = true;
        Q_EMIT imageShown();
    }
}

void ZoomableImageView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    clampOffset();
}

void ZoomableImageView::wheelEvent(QWheelEvent *event) {
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) {
        event->ignore();
        return;
    }
    zoomBy(std::pow(kWheelStep, steps), event->position());
    event->accept();
}

void ZoomableImageView::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        pressPos_ = lastPos_ = event->position();
        dragged_ = false;
    }
}

void ZoomableImageView::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    if (!dragged_ && (event->position() - pressPos_).manhattanLength() < kDragSlop) {
        return;
    }
    dragged_ = true;
    panBy(event->position() - lastPos_);
    lastPos_ = event->position();
}

void ZoomableImageView::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton && !dragged_) {
        Q_EMIT clicked();
    }
}

void ZoomableImageView::mouseDoubleClickEvent(QMouseEvent *event) {
    if (zoom_ > 1.0) {
        resetZoom();
    } else {
        zoomBy(kDoubleClickZoom, event->position());
    }
}

void ZoomableImageView::keyPressEvent(QKeyEvent *event) {
    const QPointF centre = QRectF(rect()).center();
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomBy(kWheelStep, centre);
            break;
        case Qt::Key_Minus:
            zoomBy(1 / kWheelStep, centre);
            break;
        case Qt::Key_0:
            resetZoom();
            break;
        case Qt::Key_Left:
            panBy({40, 0});
            break;
        case Qt::Key_Right:
            panBy({-40, 0});
            break;
        case Qt::Key_Up:
            panBy({0, 40});
            break;
        case Qt::Key_Down:
            panBy({0, -40});
            break;
        default:
            QWidget::keyPressEvent(event);
    }
}
