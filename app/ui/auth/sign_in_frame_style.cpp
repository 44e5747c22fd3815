#include "ui/auth/sign_in_frame_style.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QWidget>

#include "themes/app_theme.h"

namespace {

QString rgba(QColor colour, double opacity = 1.0) {
    colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF());
}

}  // namespace

QString signInFrameStyleSheet(const AppTheme &theme) {
    const QColor ink = theme.colorScheme.onSurface;  // the ring: dark on light, white on dark
    const QString ring = rgba(ink);
    QString s;
    // Every Tab stop shows where the focus is; the transparent border keeps sizes steady.
    s += QStringLiteral(
             "QPushButton, QToolButton, QCheckBox, LinkText { border: 2px solid transparent; }\n"
             "QPushButton:focus, QToolButton:focus, QCheckBox:focus, LinkText:focus { border: 2px solid %1; }\n"
             "QCheckBox, LinkText { border-radius: 6px; padding: 2px 4px; }\n")
             .arg(ring);
    // A busy button stays in its colour, so the white progress ring on it stays readable.
    s += QStringLiteral("QPushButton[busy=\"true\"]:disabled { background-color: %1; color: %2; }\n")
             .arg(rgba(theme.elevatedButtonBackground), rgba(theme.elevatedButtonForeground));
    // Fields answer the pointer (the error and focus borders stay as they are).
    s += QStringLiteral("QLineEdit[error=\"false\"]:hover:!focus { border-color: %1; }\n").arg(rgba(ink, 0.45));
    // A thin scroll bar in the page's colours instead of the platform's grey one.
    s += QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; border: none; }\n"
             "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 32px; }\n"
             "QScrollBar::handle:vertical:hover { background: %2; }\n"
             "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; border: none; }\n"
             "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }\n")
             .arg(rgba(ink, 0.22), rgba(ink, 0.4));
    return s;
}

bool pressFocusedButtonOnReturn(QWidget *scope, QKeyEvent *event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        return false;
    }
    QWidget *focused = scope->focusWidget();
    auto *button = qobject_cast<QAbstractButton *>(focused);
    if (button == nullptr || !button->isEnabled() || !scope->isAncestorOf(button)) {
        return false;
    }
    button->animateClick();
    return true;
}
