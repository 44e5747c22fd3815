/*
 * Wraps one child widget and plays its entrance. A QVariantAnimation runs t from 0 to 1, and apply
 * maps t through two Bézier curves to the child's opacity effect and its horizontal offset. The
 * first show starts the animation. Hiding, finishing, or being painted into a redirected target
 * each end at t = 1 and drop the effect. Size hints are forwarded to the child, whose layout
 * requests are relayed.
 */
#include "ui/common/entrance_transition.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QTimer>
#include <QVariantAnimation>

namespace {

// A Bézier easing curve from (0,0) to (1,1) shaped by control points c1 and c2.
QEasingCurve cubic(QPointF c1, QPointF c2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

}  // namespace

EntranceTransition::EntranceTransition(QWidget *child, QWidget *parent) : QWidget(parent), child_(child) {
    child_->setParent(this);
    child_->installEventFilter(this);
    setSizePolicy(child_->sizePolicy());
    effect_ = new QGraphicsOpacityEffect(child_);
    child_->setGraphicsEffect(effect_);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kDurationMs);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { apply(v.toDouble()); });
    connect(animation_, &QVariantAnimation::finished, this, &EntranceTransition::finish);
    // Applied before the first show, so no frame shows the child fully opaque in place.
    apply(0.0);
}

bool EntranceTransition::isRunning() const {
    return animation_->state() == QAbstractAnimation::Running;
}

void EntranceTransition::apply(double t) {
    // Built once for all instances: an ease-in-out for the fade and an ease-out for the slide.
    static const QEasingCurve fade = cubic(QPointF(0.42, 0), QPointF(0.58, 1));
    static const QEasingCurve slide = cubic(QPointF(0.215, 0.61), QPointF(0.355, 1));
    opacity_ = fade.valueForProgress(t);
    // At t = 0 the child sits at 0.3 of the width to the right, which is 90 px at a width of 300;
    // at t = 1 it sits at 0.
    offset_ = 0.3 * (1.0 - slide.valueForProgress(t));
    if (effect_ != nullptr) {
        effect_->setOpacity(opacity_);
    }
    child_->setGeometry(qRound(offset_ * width()), 0, width(), height());
}

void EntranceTransition::finish() {
    apply(1.0);
    // Drawing through an opacity effect costs a pass per frame: drop it once opaque.
    child_->setGraphicsEffect(nullptr);
    // setGraphicsEffect(nullptr) deletes the effect, so the pointer is cleared to make later apply
    // calls skip it.
    effect_ = nullptr;
}

void EntranceTransition::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // started_ keeps a later show from replaying the entrance.
    if (!started_) {
        started_ = true;
        animation_->start();
    }
}

void EntranceTransition::paintEvent(QPaintEvent *event) {
    // Drawn into a picture (a page sliding in is drawn from one): the slide is the
    // entrance, so the picture shows the finished form instead of an empty card, and the
    // fields do not fade in a second time once the slide ends.
    if (isRunning() && redirected(nullptr) != nullptr) {
        animation_->stop();
        apply(1.0);
        // finish runs on the next event-loop turn, which drops the effect after this paint has
        // completed.
        QTimer::singleShot(0, this, &EntranceTransition::finish);
    }
    QWidget::paintEvent(event);
}

void EntranceTransition::hideEvent(QHideEvent *event) {
    if (isRunning()) {
        animation_->stop();
        finish();
    }
    QWidget::hideEvent(event);
}

bool EntranceTransition::eventFilter(QObject *watched, QEvent *event) {
    if (watched == child_ && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

void EntranceTransition::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    child_->setGeometry(qRound(offset_ * width()), 0, width(), height());
}

QSize EntranceTransition::sizeHint() const {
    return child_->sizeHint();
}

QSize EntranceTransition::minimumSizeHint() const {
    return child_->minimumSizeHint();
}

bool EntranceTransition::hasHeightForWidth() const {
    return child_->hasHeightForWidth();
}

int EntranceTransition::heightForWidth(int width) const {
    return child_->heightForWidth(width);
}
