/*
 * Defines a dimming overlay widget parented to a window. It takes the window's rect and filters
 * the window's events to follow resizes and to raise itself when children are added. It paints
 * translucent black and swallows presses, each press queuing the dismiss callback.
 */
#include "ui/common/dismiss_barrier.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

DismissBarrier::DismissBarrier(QWidget *window, std::function<void()> dismiss)
    : QWidget(window), dismiss_(std::move(dismiss)) {
    setObjectName(QStringLiteral("dismissBarrier"));
    // Keeps presses on the barrier from propagating to the window beneath it.
    setAttribute(Qt::WA_NoMousePropagation);
    setGeometry(window->rect());
    window->installEventFilter(this);
    show();
    raise();
}

bool DismissBarrier::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    } else if (watched == parentWidget() && event->type() == QEvent::ChildAdded) {
        raise();  // a page added later stays under the barrier
    }
    return QWidget::eventFilter(watched, event);
}

void DismissBarrier::paintEvent(QPaintEvent *) {
    // Alpha 138 of 255 gives about 54 % black.
    QPainter(this).fillRect(rect(), QColor(0, 0, 0, 138));
}

void DismissBarrier::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (dismiss_) {
        // The dismissal may delete this barrier: run it after the event is done.
        QMetaObject::invokeMethod(
            this, [dismiss = dismiss_] { dismiss(); }, Qt::QueuedConnection);
    }
}
