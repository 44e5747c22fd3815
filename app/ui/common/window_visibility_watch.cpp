/*
 * Watches a widget's top-level window through an event filter and emits changed one event-loop
 * turn after that window is shown, hidden or changes its window state.
 */
#include "ui/common/window_visibility_watch.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

WindowVisibilityWatch::WindowVisibilityWatch(QWidget *widget) : QObject(widget), widget_(widget) {}

void WindowVisibilityWatch::follow() {
    QWidget *window = widget_->window();
    // A repeated call for the same window installs no second filter; when the widget has moved to
    // a new window, the filter on the old window is removed first.
    if (window == window_) {
        return;
    }
    if (window_) {
        window_->removeEventFilter(this);
    }
    window_ = window;
    window_->installEventFilter(this);
}

bool WindowVisibilityWatch::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show ||
                               event->type() == QEvent::Hide)) {
        // The zero-delay timer queues the signal, so receivers see the window after it has applied
        // the change.
        QTimer::singleShot(0, this, [this] { Q_EMIT changed(); });
    }
    return QObject::eventFilter(watched, event);
}
