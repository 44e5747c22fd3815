/*
 * Logs a one-time start-up milestone when a widget first paints. watch installs a filter owned by
 * the widget. The filter writes the line on the first Paint event, then detaches and deletes
 * itself.
 */
#include "ui/common/first_paint_note.h"

#include <QEvent>
#include <QSet>
#include <QWidget>

#include "data/logger/logger_repository.h"

void FirstPaintNote::watch(QWidget *widget, const QString &what) {
    // Keyed by label for the whole process, so a second widget with the same label is never
    // watched.
    static QSet<QString> noted;
    if (widget == nullptr || noted.contains(what)) {
        return;
    }
    noted.insert(what);
    widget->installEventFilter(new FirstPaintNote(widget, what));
}

FirstPaintNote::FirstPaintNote(QWidget *widget, QString what) : QObject(widget), what_(std::move(what)) {}

bool FirstPaintNote::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Paint) {
        LoggerRepository::instance().info(QStringLiteral("start-up: ") + what_ + QStringLiteral(" on screen"));
        watched->removeEventFilter(this);
        deleteLater();
    }
    return false;
}
