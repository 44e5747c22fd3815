#include "router/slide_transition.h"

#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

SlideTransition::SlideTransition(QWidget *host, const QPixmap &below, const QPixmap &moving, const QRect &pageRect)
    : QWidget(host), below_(below), moving_(moving), pageRect_(pageRect) {
    setObjectName(QStringLiteral("slideTransition"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(host->rect());
}

SlideTransition *SlideTransition::start(QWidget *host, const QPixmap &below, const QPixmap &moving,
                                        const QRect &pageRect, Direction direction) {
    if (host == nullptr || below.isNull() || moving.isNull() || pageRect.width() <= 0) {
        return nullptr;
    }
    auto *cover = new SlideTransition(host, below, moving, pageRect);
    auto *animation = new QVariantAnimation(cover);
    animation->setDuration(kDurationMs);
    const int width = pageRect.width();
    animation->setStartValue(direction == Direction::in ? width : 0);
    animation->setEndValue(direction == Direction::in ? 0 : width);
    animation->setEasingCurve(direction == Direction::in ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    cover->offset_ = direction == Direction::in ? width : 0;
    connect(animation, &QVariantAnimation::valueChanged, cover, [cover](const QVariant &value) {
        cover->offset_ = value.toInt();
        cover->update(cover->pageRect_);
    });
    connect(animation, &QVariantAnimation::finished, cover, &QObject::deleteLater);
    cover->animation_ = animation;
    cover->show();
    cover->raise();
    animation->start();
    return cover;
}

void SlideTransition::finishAll(QWidget *host) {
    if (host == nullptr) {
        return;
    }
    for (SlideTransition *cover : host->findChildren<SlideTransition *>(Qt::FindDirectChildrenOnly)) {
        cover->animation_->stop();
        cover->hide();
        cover->deleteLater();
    }
}

QPixmap SlideTransition::pictureOf(QWidget *widget, QWidget *host) {
    if (widget == nullptr) {
        return {};
    }
    // A page just added has not been laid out yet: lay out from the host downwards.
    QList<QWidget *> chain;
    for (QWidget *w = widget; w != nullptr && w != host; w = w->parentWidget()) {
        chain.prepend(w);
    }
    if (host != nullptr && host->layout() != nullptr) {
        host->layout()->activate();
    }
    for (QWidget *w : chain) {
        if (w->layout() != nullptr) {
            w->layout()->activate();
        }
    }
    return opaquePicture(widget);
}

QPixmap SlideTransition::opaquePicture(QWidget *widget) {
    if (widget == nullptr || widget->size().isEmpty()) {
        return {};
    }
    const qreal ratio = widget->devicePixelRatioF();
    QPixmap picture((QSizeF(widget->size()) * ratio).toSize());
    picture.setDevicePixelRatio(ratio);
    picture.fill(widget->palette().color(QPalette::Window));
    widget->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    return picture;
}

void SlideTransition::paintEvent(QPaintEvent *event) {
    // Each pixel is drawn once: the moving page where it is, the picture below elsewhere.
    QPainter painter(this);
    const QRect movingAt = pageRect_.translated(offset_, 0) & pageRect_;
    const QRegion below = QRegion(event->rect()) - movingAt;
    // Pictures are in device pixels; the rectangles here are in widget pixels.
    const auto inPixels = [](const QRect &rect, const QPixmap &picture) {
        const qreal ratio = picture.devicePixelRatio();
        return QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio);
    };
    for (const QRect &part : below) {
        painter.drawPixmap(QRectF(part), below_, inPixels(part, below_));
    }
    if (!movingAt.isEmpty()) {
        const QRect source(movingAt.topLeft() - pageRect_.topLeft() - QPoint(offset_, 0), movingAt.size());
        painter.drawPixmap(QRectF(movingAt), moving_, inPixels(source, moving_));
    }
}
