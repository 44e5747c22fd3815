#include "router/slide_transition.h"

#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace SlideTransition {

void slideIn(QWidget *page) {
    // A page just added may not be laid out yet: its place is the stack's whole area.
    QWidget *stack = page != nullptr ? page->parentWidget() : nullptr;
    if (stack == nullptr || stack->width() <= 0) {
        return;
    }
    const QPoint rest = stack->contentsRect().topLeft();
    auto *animation = new QPropertyAnimation(page, "pos", page);
    animation->setDuration(kDurationMs);
    animation->setStartValue(rest + QPoint(stack->contentsRect().width(), 0));
    animation->setEndValue(rest);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // A resize during the slide lays the page out again; the end puts it back in place.
    QPointer<QWidget> target(page);
    QObject::connect(animation, &QPropertyAnimation::finished, page, [target, rest] {
        if (target && target->parentWidget() != nullptr) {
            target->move(rest);
        }
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void slideOut(QWidget *host, const QPixmap &snapshot, const QRect &geometry) {
    if (host == nullptr || snapshot.isNull() || geometry.width() <= 0) {
        return;
    }
    auto *cover = new QLabel(host);
    cover->setObjectName(QStringLiteral("slideOutCover"));
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    cover->setPixmap(snapshot);
    cover->setGeometry(geometry);
    cover->show();
    cover->raise();
    auto *animation = new QPropertyAnimation(cover, "pos", cover);
    animation->setDuration(kDurationMs);
    animation->setStartValue(geometry.topLeft());
    animation->setEndValue(geometry.topLeft() + QPoint(geometry.width(), 0));
    animation->setEasingCurve(QEasingCurve::InCubic);
    QObject::connect(animation, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    animation->start();
}

}  // namespace SlideTransition
