/*
 * Fades a newly shown top-level window from transparent to opaque over 100 ms, but only on the xcb
 * platform; on every other platform fadeInWindow does nothing.
 */
#include "ui/common/window_fade.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QVariantAnimation>
#include <QWidget>

bool platformFadesWindows() {
    return QGuiApplication::platformName() == u"xcb";
}

void fadeInWindow(QWidget *window) {
    if (!platformFadesWindows()) {
        return;
    }
    // The animation is a child of the window and deletes itself when it stops, so a window closed
    // mid-fade destroys it as well.
    auto *fade = new QVariantAnimation(window);
    fade->setDuration(100);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(fade, &QVariantAnimation::valueChanged, window,
                     [window](const QVariant &value) { window->setWindowOpacity(value.toDouble()); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}
