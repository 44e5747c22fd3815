/*
 * Shows a client picture clipped to a circle, choosing between a fallback child widget, a disc of
 * the background colour while loading, and the loaded pixmap. setImageUrl resets the state and
 * asks the shared ProfileImageCache through startLoad. The cache's answer comes back through
 * onLoaded, which drops answers for an address no longer shown. A failed load shows the fallback
 * and, once per address as tracked in refreshedFor_, schedules refreshClient_ for a later
 * event-loop turn. While the fallback is visible, paintEvent draws nothing of its own.
 */
#include "ui/profile_photo/profile_photo_circle.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "ui/common/covering_picture.h"
#include "ui/profile_photo/profile_image_cache.h"

ProfilePhotoCircle::ProfilePhotoCircle(qreal radius, std::optional<QString> imageUrl, QWidget *fallback,
                                       QColor backgroundColor, QWidget *parent)
    : QWidget(parent), radius_(radius), fallback_(fallback), background_(backgroundColor) {
    setObjectName(QStringLiteral("profilePhotoCircle"));
    const int side = qRound(radius * 2);
    setFixedSize(side, side);
    // The fallback becomes a child covering the whole circle, so its visibility alone decides
    // whether the painted disc or picture is seen.
    if (fallback_ != nullptr) {
        fallback_->setParent(this);
        fallback_->setGeometry(rect());
    }
    setImageUrl(imageUrl);
}

QSize ProfilePhotoCircle::sizeHint() const {
    const int side = qRound(radius_ * 2);
    return {side, side};
}

void ProfilePhotoCircle::setImageUrl(const std::optional<QString> &imageUrl) {
    // The address is compared before it is assigned. Setting the same address again therefore
    // keeps its one refresh spent and cannot earn a second.
    if (imageUrl != imageUrl_) {
        refreshedFor_.reset();
    }
    imageUrl_ = imageUrl;
    picture_ = QPixmap();
    if (!imageUrl_ || imageUrl_->isEmpty()) {
        showFallback(true);
        update();
        return;
    }
    showFallback(false);
    startLoad();
    update();
}

void ProfilePhotoCircle::startLoad() {
    const QString url = *imageUrl_;
    // The address is captured by value, so onLoaded compares the address that was requested with
    // the one shown when the answer arrives.
    ProfileImageCache::instance().load(url, this, [this, url](const QPixmap &pixmap) { onLoaded(url, pixmap); });
}

void ProfilePhotoCircle::onLoaded(const QString &url, const QPixmap &pixmap) {
    if (imageUrl_ != url) {
        return;  // a reply for an address shown before
    }
    if (!pixmap.isNull()) {
        picture_ = pixmap;
        showFallback(false);
        update();
        return;
    }
    showFallback(true);
    if (refreshedFor_ == url) {
        return;
    }
    refreshedFor_ = url;
    // After this turn, and only while the circle still shows.
    QPointer<ProfilePhotoCircle> self(this);
    // The call is deferred and guarded by a QPointer, so it runs after this answer is handled and
    // is skipped if the circle was destroyed meanwhile.
    QTimer::singleShot(0, this, [self] {
        if (self && self->refreshClient_) {
            self->refreshClient_();
        }
    });
}

void ProfilePhotoCircle::showFallback(bool show) {
    if (fallback_ != nullptr) {
        fallback_->setVisible(show);
    }
}

void ProfilePhotoCircle::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (fallback_ != nullptr) {
        fallback_->setGeometry(rect());
    }
}

void ProfilePhotoCircle::paintEvent(QPaintEvent *) {
    if (showsFallback()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    painter.setClipPath(circle);
    // No picture and the fallback is hidden means a load is still under way, so the background
    // disc is painted in its place.
    if (picture_.isNull()) {
        painter.fillRect(rect(), background_);
        return;
    }
    paintCoveringPicture(painter, QRectF(rect()), picture_, devicePixelRatioF());
}
