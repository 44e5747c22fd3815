/*
 * Shows one image that can be zoomed from fit (1×) up to `kMaxZoom` and panned, drawn from decoded
 * copies ("levels") at several scales, largest first. `setFile` decodes on the worker pool, first
 * a screen-sized copy and then the whole pyramid, and hands each batch back on the application
 * thread to `acceptLevels`; `generation_` drops results for an older file. `paintEvent` copies the
 * visible part from a smoothly rendered cached picture when it covers the view at the current
 * scale. Otherwise it draws from the best level, fast while the view moves and smooth at rest, and
 * then asks `requestRender` for a new cached picture. Zoom, pan and resize go through
 * `interacted`, which restarts the settle timer; `settle` repaints smoothly once the last paint
 * was fast.
 */
#include "ui/media_viewers/zoomable_image_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>

#include "engine/pool_jobs.h"
#include "themes/material_icons.h"

namespace {

// One wheel notch or key press zooms by 1.25×; a double-click zooms to 2.5×; a press must move 4
// px (Manhattan distance) before it counts as a drag.
constexpr qreal kWheelStep = 1.25;
constexpr qreal kDoubleClickZoom = 2.5;
constexpr int kDragSlop = 4;
// The cached smooth picture reaches this share of the view's size beyond each edge of
// the visible part, so a pan at rest of up to that much is a plain copy.
constexpr qreal kRenderedMargin = 0.25;

// `region` of the image scaled by `scale`, drawn smoothly from `level`.
QImage renderRegion(const ImageLevel &level, const QRect &region, qreal scale, qreal dpr) {
    // Alpha is kept only when the level has it; the black fill covers any part the level has no
    // pixels for.
    QImage pixels(region.size(),
                  level.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    pixels.fill(Qt::black);
    // A half-size level (scale 0.5) drawn at scale 0.25 gives k = 2, so region x 100 reads from
    // level x 200.
    const qreal k = level.scale / scale;  // level pixels per scaled-image pixel
    const QRectF source(region.x() * k, region.y() * k, region.width() * k, region.height() * k);
    QPainter painter(&pixels);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(region.size())), level.image,
                      source.intersected(QRectF(level.image.rect())));
    painter.end();
    // With the device pixel ratio set, the picture is drawn at logical size with one pixel per
    // device pixel.
    pixels.setDevicePixelRatio(dpr);
    return pixels;
}

}  // namespace

// Strong focus for the zoom and pan keys; opaque painting is possible because `paintEvent` first
// fills the whole view black. Each interaction restarts the single-shot timer, so `settle` runs
// `kSettleMs` after the last one.
ZoomableImageView::ZoomableImageView(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zoomableImageView"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(kSettleMs);
    connect(&settleTimer_, &QTimer::timeout, this, &ZoomableImageView::settle);
}

ZoomableImageView::~ZoomableImageView() {
    ++generation_;
}

// A new generation drops pending decodes and a new ticket drops pending renders; zeroing
// `pendingScale_` keeps the next `requestRender` from being skipped as already pending.
void ZoomableImageView::clear() {
    ++generation_;
    levels_.clear();
    rendered_ = {};
    ++renderTicket_;
    pendingScale_ = 0;
    imageSize_ = QSize();
    broken_ = false;
    fullLoaded_ = false;
    announced_ = false;
    zoom_ = 1.0;
    offset_ = {};
    update();
}

// A null image shows the broken-image icon. Otherwise one level at scale 1.0 is accepted as full,
// so it does not wait for the settle timer.
void ZoomableImageView::setImage(const QImage &image) {
    clear();
    if (image.isNull()) {
        broken_ = true;
        return;
    }
    imageSize_ = image.size();
    acceptLevels(generation_, {Level{ImageLevels::screenReady(image), 1.0}}, true);
}

QSize ZoomableImageView::decodeBox() const {
    // Before it is laid out the view has no size of its own yet; a full-screen viewer
    // is never larger than its screen.
    QSize box = size();
    // Before its first resize a hidden view has no size of its own, so the screen size, or
    // 1920×1080 without a screen, is used. The box is in device pixels: a 1280×720 view at ratio 2
    // gives 2560×1440.
    if (!testAttribute(Qt::WA_Resized) && !isVisible()) {
        const QScreen *shown = screen();
        box = shown ? shown->size() : QSize(1920, 1080);
    }
    if (box.isEmpty()) {
        box = QSize(1920, 1080);
    }
    return box * devicePixelRatioF();
}

void ZoomableImageView::setFile(const QString &path) {
    clear();
    // Taken after `clear`, so only this file's results are accepted.
    const quint64 generation = generation_;
    const QSize box = decodeBox();
    QPointer<ZoomableImageView> self(this);
    // Results come back through the application object, which lives on this thread, and
    // are dropped when the view or its file changed meanwhile.
    auto deliver = [self, generation](QList<Level> levels, bool full, QSize fullSize) {
        engine::runOnAppThread([self, generation, levels = std::move(levels), full, fullSize]() mutable {
            if (self && self->generation_ == generation) {
                if (!fullSize.isEmpty()) {
                    self->imageSize_ = fullSize;
                }
                self->acceptLevels(generation, std::move(levels), full);
            }
        });
    };
    // The screen copy's scale is its width over the full width: 1920 of 7680 gives 0.25. The
    // pyramid follows even when that copy fails. An empty pyramid reports an empty size, which
    // leaves `imageSize_` unchanged.
    engine::runOnPool([path, box, deliver] {
        const QSize full = ImageLevels::shownSize(path);
        QImage first = ImageLevels::decodeForScreen(path, full, box);
        if (!first.isNull()) {
            const qreal scale = qreal(first.width()) / full.width();
            deliver({Level{std::move(first), scale}}, false, full);
        }
        QList<Level> levels = ImageLevels::decodePyramid(path);
        const QSize size = levels.isEmpty() ? QSize() : levels.first().image.size();
        deliver(std::move(levels), true, size);
    });
}

// Results for an older generation are ignored.
void ZoomableImageView::acceptLevels(quint64 generation, QList<Level> levels, bool full) {
    if (generation != generation_) {
        return;
    }
    // An empty batch marks the view broken only when nothing is shown yet; a failed pyramid after
    // a good screen copy keeps that copy.
    if (levels.isEmpty()) {
        if (levels_.isEmpty()) {
            broken_ = true;
        }
        fullLoaded_ = full;
        update();
        return;
    }
    // A full batch always replaces the levels and drops the cached picture, whose pixels came from
    // the old levels.
    if (full || levels_.isEmpty()) {
        levels_ = std::move(levels);
        rendered_ = {};
        ++renderTicket_;
        pendingScale_ = 0;
    }
    if (!full) {
        // The screen-sized copy is painted at once with the fast transform; the full
        // image, due moments later, is the one rendered smoothly.
        interacting_ = true;
        settleTimer_.start();
    }
    fullLoaded_ = full;
    // Falls back to the first level's size when no full size was reported.
    if (imageSize_.isEmpty()) {
        imageSize_ = levels_.first().image.size();
    }
    clampOffset();
    update();
}

// The scale that fits the whole image: 4000×3000 in an 800×500 view gives min(0.2, 0.1667) =
// 0.1667. It is 1 while the image or view size is unknown.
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

// Each direction may move by half the overflow. At fit × 2 (0.333), 4000×3000 becomes 1333×1000,
// so in 800×500 the offset stays within ±266.7 x and ±250 y. An image narrower than the view stays
// centred.
void ZoomableImageView::clampOffset() {
    const qreal scale = fitScale() * zoom_;
    const qreal spareX = std::max<qreal>(0, (imageSize_.width() * scale - width()) / 2);
    const qreal spareY = std::max<qreal>(0, (imageSize_.height() * scale - height()) / 2);
    offset_.setX(std::clamp(offset_.x(), -spareX, spareX));
    offset_.setY(std::clamp(offset_.y(), -spareY, spareY));
}

// Searches from the smallest copy up for the first scale ≥ `viewScale`; with scales 1, 0.5 and
// 0.25, a view scale of 0.3 gets 0.5. The largest copy is the fallback even when it has too few
// pixels.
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
    // Clamped to 1…`kMaxZoom`; when the clamp leaves the zoom unchanged, nothing is repainted.
    const qreal next = std::clamp(zoom_ * factor, 1.0, kMaxZoom);
    if (qFuzzyCompare(next, zoom_)) {
        return;
    }
    const QPointF centre = QRectF(rect()).center();
    // Keep the image point under the anchor where it is.
    offset_ = anchor - centre - (anchor - centre - offset_) * (next / zoom_);
    zoom_ = next;
    clampOffset();
    interacted();
}

// Only a move the clamp lets through counts as an interaction, so dragging against an edge does
// not restart the settle timer.
void ZoomableImageView::panBy(QPointF delta) {
    const QPointF before = offset_;
    offset_ += delta;
    clampOffset();
    if (offset_ != before) {
        interacted();
    }
}

void ZoomableImageView::resetZoom() {
    zoom_ = 1.0;
    offset_ = {};
    interacted();
}

void ZoomableImageView::interacted() {
    interacting_ = true;
    settleTimer_.start();
    update();
}

// Only a fast paint needs replacing; a frame copied from the cache is already smooth.
void ZoomableImageView::settle() {
    interacting_ = false;
    if (paintedFast_) {
        update();
    }
}

qreal ZoomableImageView::deviceScale() const {
    return fitScale() * zoom_ * devicePixelRatioF();
}

bool ZoomableImageView::hasCachedPicture() const {
    return !rendered_.pixels.isNull() && qFuzzyCompare(rendered_.scale, deviceScale());
}

// The same scale and region already on the way are not asked for twice. Each request takes a new
// ticket, which voids every earlier one. The level is captured by value, so the worker never reads
// `levels_`.
void ZoomableImageView::requestRender(const QRect &region, qreal scale) {
    if (qFuzzyCompare(pendingScale_, scale) && pendingRegion_ == region) {
        return;  // already on its way
    }
    pendingScale_ = scale;
    pendingRegion_ = region;
    const quint64 ticket = ++renderTicket_;
    const Level level = levelFor(scale);
    const qreal dpr = devicePixelRatioF();
    QPointer<ZoomableImageView> self(this);
    engine::runOnPool([self, ticket, level, region, scale, dpr] {
        QImage pixels = renderRegion(level, region, scale, dpr);
        // The result is used only when the view still exists and no newer request or `clear` came
        // since.
        engine::runOnAppThread([self, ticket, pixels = std::move(pixels), region, scale]() mutable {
            if (!self || self->renderTicket_ != ticket) {
                return;
            }
            self->rendered_ = Rendered{std::move(pixels), scale, region};
            self->pendingScale_ = 0;
            // Repaints only when the screen shows a fast frame and nothing is moving; otherwise
            // the next paint finds the picture itself.
            if (self->paintedFast_ && !self->interacting_) {
                self->update();
            }
        });
    });
}

void ZoomableImageView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (broken_) {
        QColor color(Qt::white);
        // A 72 px icon at 54% white, centred.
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
    // In device pixels: the scaled image lies at `origin`; `shown` is its visible part.
    const qreal dpr = devicePixelRatioF();
    const qreal scale = fitScale() * zoom_ * dpr;
    const QPoint origin = (target.topLeft() * dpr).toPoint();
    const QRect scaledRect(0, 0, qRound(imageSize_.width() * scale), qRound(imageSize_.height() * scale));
    // The view rectangle in scaled-image pixels, cut to the image. With origin (−300, −100) and an
    // 800×600 view, `shown` is (300, 100, 800×600).
    const QRect shown = QRect(QPoint(0, 0), size() * dpr).translated(-origin).intersected(scaledRect);
    // A cache hit needs the same scale and a cached region covering all of `shown`.
    if (qFuzzyCompare(rendered_.scale, scale) && rendered_.region.contains(shown)) {
        // A plain copy of the smooth picture, pixel for pixel.
        painter.drawImage(QPointF(origin + shown.topLeft()) / dpr, rendered_.pixels,
                          QRectF(shown.translated(-rendered_.region.topLeft())));
        paintedFast_ = false;
    } else {
        // Only the visible part: with a fast transform while the view moves, smoothly at
        // rest, when the worker also renders the cached picture for this zoom. On the
        // same pixel grid as that picture, so nothing shifts when it arrives.
        const Level &level = levelFor(scale);
        const qreal k = level.scale / scale;  // level pixels per scaled-image pixel
        const QRectF source(shown.x() * k, shown.y() * k, shown.width() * k, shown.height() * k);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !interacting_);
        painter.drawImage(QRectF(QPointF(origin + shown.topLeft()) / dpr, QSizeF(shown.size()) / dpr), level.image,
                          source.intersected(QRectF(level.image.rect())));
        // Records whether `settle` must repaint this frame smoothly.
        paintedFast_ = interacting_;
        if (!interacting_ && !shown.isEmpty()) {
            // Each side grows by a quarter of the view: an 800×600 view at ratio 1 asks for
            // 1200×900 around `shown`, cut to the image.
            const int marginX = int(width() * dpr * kRenderedMargin);
            const int marginY = int(height() * dpr * kRenderedMargin);
            requestRender(shown.adjusted(-marginX, -marginY, marginX, marginY).intersected(scaledRect), scale);
        }
    }
    // Emitted once per image, after its first drawn frame; `clear` rearms it.
    if (!announced_) {
        announced_ = true;
        Q_EMIT imageShown();
    }
}

// A new size changes the fit scale, so the cached picture no longer matches; treating the resize
// as an interaction renders it again after settling.
void ZoomableImageView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    clampOffset();
    if (!levels_.isEmpty()) {
        interacted();
    }
}

void ZoomableImageView::wheelEvent(QWheelEvent *event) {
    // Only whole 120-unit notches zoom; a smaller delta is ignored and passed on. Two notches out
    // give 1.25^−2 = 0.64.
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
    // Below the slop the press can still become a click; after that the image follows each move by
    // the distance since the last one.
    if (!dragged_ && (event->position() - pressPos_).manhattanLength() < kDragSlop) {
        return;
    }
    dragged_ = true;
    panBy(event->position() - lastPos_);
    lastPos_ = event->position();
}

void ZoomableImageView::mouseReleaseEvent(QMouseEvent *event) {
    // A release without a drag is a click.
    if (event->button() == Qt::LeftButton && !dragged_) {
        Q_EMIT clicked();
    }
}

void ZoomableImageView::mouseDoubleClickEvent(QMouseEvent *event) {
    // Zoomed in, a double-click returns to fit; at fit it zooms 2.5× around the pointer.
    if (zoom_ > 1.0) {
        resetZoom();
    } else {
        zoomBy(kDoubleClickZoom, event->position());
    }
}

// Plus or equals zooms in and minus zooms out at the centre; 0 returns to fit. The arrows move the
// offset 40 logical px: Left moves the image right, showing more of its left side. Other keys go
// to `QWidget`.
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
