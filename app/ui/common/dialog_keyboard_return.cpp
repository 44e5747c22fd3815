#include "ui/common/dialog_keyboard_return.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

DialogKeyboardReturn::DialogKeyboardReturn(QObject *parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

DialogKeyboardReturn::~DialogKeyboardReturn() {
    if (QCoreApplication *app = QCoreApplication::instance()) {
        app->removeEventFilter(this);
    }
}

bool DialogKeyboardReturn::eventFilter(QObject *watched, QEvent *event) {
    // Only a dialog the application hides: one minimised with its window stays as it is.
    if (event->type() != QEvent::Hide || event->spontaneous()) {
        return QObject::eventFilter(watched, event);
    }
    auto *dialog = qobject_cast<QDialog *>(watched);
    if (dialog == nullptr || !dialog->isWindow() || dialog->parentWidget() == nullptr) {
        return QObject::eventFilter(watched, event);
    }
    // Hiding the active dialog leaves the application without an active window; while the
    // user is in another application, or another window of ours has the keyboard, nothing
    // is taken from anyone.
    QWidget *under = dialog->parentWidget()->window();
    if (QGuiApplication::applicationState() == Qt::ApplicationActive && QApplication::activeWindow() == nullptr &&
        under->isVisible() && !under->isMinimized()) {
        under->activateWindow();
    }
    return QObject::eventFilter(watched, event);
}
