/*
 * The translucency attribute is both the switch and the record: prepare sets it according to
 * whether a compositor is running, and the other two functions read it back.
 */
#include "ui/common/rounded_window.h"

#include <QWidget>

#include "platform/desktop/compositing_manager.h"

namespace RoundedWindow {

bool prepare(QWidget *window) {
    const bool rounded = CompositingManager::isRunning();
    window->setAttribute(Qt::WA_TranslucentBackground, rounded);
    return rounded;
}

bool showsCorners(const QWidget *window) {
    return window->testAttribute(Qt::WA_TranslucentBackground);
}

qreal radius(const QWidget *window, qreal radius) {
    return showsCorners(window) ? radius : 0.0;
}

}  // namespace RoundedWindow
