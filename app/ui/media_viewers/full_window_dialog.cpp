/*
 * Makes a frameless modal dialog cover the window it was opened from. The constructor, each show,
 * and each move or resize of that window copy the window's geometry onto the dialog. With no
 * window, it keeps a fixed 1100 by 760 size.
 */
#include "ui/media_viewers/full_window_dialog.h"

#include <QEvent>

FullWindowDialog::FullWindowDialog(QWidget *context)
    : QDialog(context ? context->window() : nullptr, Qt::FramelessWindowHint | Qt::Dialog),
      host_(context ? context->window() : nullptr) {
    setModal(true);
    // Closing deletes the dialog, so no pointer to it may be kept past close.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    if (host_) {
        host_->installEventFilter(this);
        cover();  // at once: what is laid out before the first show already has its size
    } else {
        resize(1100, 760);
    }
}

void FullWindowDialog::cover() {
    if (host_) {
        setGeometry(host_->geometry());
    }
}

void FullWindowDialog::showEvent(QShowEvent *event) {
    cover();
    QDialog::showEvent(event);
}

bool FullWindowDialog::eventFilter(QObject *watched, QEvent *event) {
    if (watched == host_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        cover();
    }
    return QDialog::eventFilter(watched, event);
}
