/*
 * Paints an animated backdrop: a vertical base gradient and two radial glows whose centres and
 * colours follow the sine and cosine of one phase, which combines the cycle position and the
 * scroll sum. While the frame timer runs, each tick redraws a quarter-size image. Only when the
 * new image differs from the current one is it swapped in and marked for rescaling. paintEvent
 * scales it up once and copies just the exposed rectangle. updateRunning starts or stops the timer
 * from visibility, activation, a fixed progress and the time since the last wake; when stopping,
 * it stores the current position in progressOffset_ so the drift resumes from there.
 */
#include "ui/conversation/chat_background.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>
#include <numbers>

#include "themes/app_colors.h"
#include "ui/common/window_visibility_watch.h"

namespace {

constexpr int kScale = 4;  // the cached image is a quarter of the size: the glows are soft

// Interpolates at t, then replaces whatever alpha the interpolation produced with the given one.
QColor mix(const QColor &a, const QColor &b, double t, double alpha) {
    QColor color = lerpColor(a, b, t);
    color.setAlphaF(float(alpha));
    return color;
}

}  // namespace

ChatBackground::ChatBackground(QWidget *parent) : QWidget(parent), windowWatch_(new WindowVisibilityWatch(this)) {
    connect(windowWatch_, &WindowVisibilityWatch::changed, this, [this] {
        wake();  // restored or shown again
    });
    // Every paint covers the widget with scaled_, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    // 1000 / 4 gives a 250 ms tick.
    frameTimer_.setInterval(1000 / kFramesPerSecond);
    connect(&frameTimer_, &QTimer::timeout, this, &ChatBackground::tick);
    // Started here so updateRunning has an elapsed time to compare with restAfter_ before the
    // first wake.
    lastActivity_.start();
    setObjectName(QStringLiteral("chatBackground"));
}

void ChatBackground::setDark(bool dark) {
    if (dark_ != dark) {
        dark_ = dark;
        // The base, glow colours and shade all depend on dark, so the small image must be redrawn.
        cacheValid_ = false;
        update();
        wake();
    }
}

void ChatBackground::addScroll(double delta) {
    // A zero delta neither invalidates the image nor counts as a sign of use.
    if (delta == 0) {
        return;
    }
    scroll_ += delta;
    // While the drift runs, its next frame shows the shift: scrolling costs the thread no
    // backdrop work of its own. At rest the shift is drawn at once.
    if (!frameTimer_.isActive()) {
        cacheValid_ = false;
        update();
    }
    wake();
}

void ChatBackground::wake() {
    lastActivity_.restart();
    updateRunning();
}

void ChatBackground::setProgress(double progress) {
    // Pins the position: progress() then returns progressOffset_, and updateRunning stops the
    // timer because running requires !fixedProgress_; nothing here clears the flag.
    fixedProgress_ = true;
    progressOffset_ = progress;
    cacheValid_ = false;
    updateRunning();
    update();
}

double ChatBackground::progress() const {
    if (fixedProgress_ || !frameTimer_.isActive()) {
        return progressOffset_;
    }
    // Example: offset 0.9 and 18 s elapsed gives 0.9 + 18/90 = 1.1, wrapped to 0.1.
    const double seconds = double(clock_.elapsed()) / 1000.0;
    return std::fmod(progressOffset_ + seconds / kCycleSeconds, 1.0);
}

ChatBackground::Geometry ChatBackground::geometry(double w, double h, double progress, double scroll, bool dark) {
    // Scroll adds to the phase: 1400 pixels is 1400/2800 = half a cycle, turning the glows by pi.
    const double theta = 2 * std::numbers::pi * (progress + scroll / kCyclePixels);
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    Geometry g;
    // Both centres sit beyond the edges, at about -0.35w and 1.35w. With w = 1000 the left glow's
    // radius of 1050 still reaches about x = 700.
    const double radius = 1.05 * w;
    g.left.radius = radius;
    g.right.radius = radius;
    g.left.centre = QPointF(w * (0.025 * s - 0.35), h * (0.07 * s + 0.5));
    g.right.centre = QPointF(w * (1.35 - 0.025 * c), h * (0.5 - 0.07 * c));
    if (dark) {
        // The mix factor 0.18·s + 0.5 stays within 0.32–0.68, so neither endpoint colour is ever
        // reached.
        g.left.color = mix(QColor(0x0A, 0x17, 0x34), QColor(0x27, 0x38, 0x5D), 0.18 * s + 0.5, 0.44);
        g.right.color = mix(QColor(0x33, 0x40, 0x5F), QColor(0x12, 0x1F, 0x40), 0.18 * c + 0.5, 0.4);
    } else {
        g.left.color = mix(QColor(0x87, 0x98, 0xBA), QColor(0xB4, 0xBE, 0xD2), 0.18 * s + 0.5, 0.5);
        g.right.color = mix(QColor(0xC2, 0xC8, 0xD6), QColor(0x94, 0xA4, 0xC1), 0.18 * c + 0.5, 0.46);
    }
    return g;
}

void ChatBackground::paintBackdrop(QPainter &painter, const QSizeF &size, double progress, double scroll, bool dark) {
    const QRectF area(QPointF(0, 0), size);
    QLinearGradient base(area.topLeft(), area.bottomLeft());
    if (dark) {
        base.setColorAt(0.0, QColor(0x03, 0x06, 0x0F));
        base.setColorAt(0.55, QColor(0x0A, 0x12, 0x26));
        base.setColorAt(1.0, QColor(0x13, 0x1A, 0x2E));
    } else {
        base.setColorAt(0.0, QColor(0xEE, 0xF1, 0xF8));
        base.setColorAt(0.55, QColor(0xDF, 0xE3, 0xEE));
        base.setColorAt(1.0, QColor(0xCD, 0xD3, 0xE0));
    }
    painter.fillRect(area, base);
    const Geometry g = geometry(size.width(), size.height(), progress, scroll, dark);
    // Each glow fills the whole area, fading from its colour at the centre to transparent at its
    // radius; padding keeps everything beyond the radius transparent.
    for (const Glow &glow : {g.left, g.right}) {
        QRadialGradient gradient(glow.centre, glow.radius);
        QColor clear = glow.color;
        clear.setAlphaF(0);
        gradient.setColorAt(0, glow.color);
        gradient.setColorAt(1, clear);
        gradient.setSpread(QGradient::PadSpread);
        painter.fillRect(area, gradient);
    }
    if (dark) {
        QLinearGradient shade(area.topLeft(), area.bottomLeft());
        shade.setColorAt(0.0, QColor(0, 0, 0, 85));
        shade.setColorAt(0.18, QColor(0, 0, 0, 0));
        shade.setColorAt(0.82, QColor(0, 0, 0, 0));
        shade.setColorAt(1.0, QColor(0, 0, 0, 68));
        painter.fillRect(area, shade);
    }
}

QSize ChatBackground::cacheSize() const {
    // Rounds up so the small image covers every pixel: a width of 1001 gives (1001 + 3) / 4 = 251.
    return {(width() + kScale - 1) / kScale, (height() + kScale - 1) / kScale};
}

bool ChatBackground::renderCache() {
    const QSize size = cacheSize();
    // A zero-size widget draws nothing and leaves cacheValid_ unchanged, so the next paint tries
    // again.
    if (size.isEmpty()) {
        return false;
    }
    if (next_.size() != size) {
        next_ = QImage(size, QImage::Format_RGB32);
    }
    {
        // The painter is scoped so it has finished with next_ before the image is compared or
        // swapped.
        QPainter painter(&next_);
        paintBackdrop(painter, QSizeF(size), progress(), scroll_, dark_);
    }
    ++renderedFrames_;
    cacheValid_ = true;
    // Equal pixels mean no swap and no rescale, so tick schedules no repaint; the frame still
    // counts as rendered.
    if (next_ == cache_) {
        return false;
    }
    // The swap keeps the old buffer as next_, to be reused by the following render.
    std::swap(next_, cache_);
    scaledValid_ = false;
    return true;
}

// Scaled once per change, so that repainting what lies on top only copies pixels. A
// bilinear draw: the glows are smooth, and the area-averaging QImage::scaled costs
// several times as much on a full-window backdrop.
void ChatBackground::scaleCache() {
    if (scaled_.size() != size()) {
        scaled_ = QImage(size(), QImage::Format_RGB32);
    }
    {
        QPainter painter(&scaled_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // Source mode overwrites the previous scaled pixels instead of blending with them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(scaled_.rect()), cache_, QRectF(cache_.rect()));
    }
    scaledValid_ = true;
    ++shownFrames_;
}

void ChatBackground::tick() {
    if (lastActivity_.elapsed() >= restAfter_.count()) {
        // Rests once restAfter_ has passed since the last wake.
        updateRunning();  // rests where it is: the frame on screen stays
        return;
    }
    if (renderCache()) {
        update();
    }
}

void ChatBackground::paintEvent(QPaintEvent *event) {
    // A resize also forces a redraw, since the small image's size no longer matches.
    if (!cacheValid_ || cache_.size() != cacheSize()) {
        renderCache();
    }
    if (!scaledValid_ || scaled_.size() != size()) {
        scaleCache();
    }
    QPainter painter(this);
    painter.drawImage(event->rect(), scaled_, event->rect());
}

void ChatBackground::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    windowWatch_->follow();
    wake();
}

void ChatBackground::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    // With the widget hidden, updateRunning sees it as not visible, stops the timer and keeps the
    // position.
    updateRunning();
}

void ChatBackground::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) {
        // Activation in either direction counts as use; updateRunning then runs only if the window
        // is active.
        windowInactive_ = !isActiveWindow();
        wake();
    }
}

void ChatBackground::updateRunning() {
    const bool visible = isVisible() && window() && !window()->isMinimized() && window()->isVisible();
    const bool awake = lastActivity_.elapsed() < restAfter_.count();
    const bool run = visible && !fixedProgress_ && !windowInactive_ && awake;
    if (run && !frameTimer_.isActive()) {
        // clock_ restarts with each start, so progress() measures from progressOffset_.
        clock_.start();
        frameTimer_.start();
    } else if (!run && frameTimer_.isActive()) {
        // Read before stop: progress() counts elapsed time only while the timer is active.
        progressOffset_ = progress();  // the cycle goes on from here when the drift wakes
        frameTimer_.stop();
    }
}
