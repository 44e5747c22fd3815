/*
 * Keeps the main window in the registry's desktop slots and acts on it: sizing and centring it at
 * init, painting its background for the theme, bringing it forward and reporting focus.
 * CloseToHideFilter, installed once per window as a direct child, turns a close into hide or
 * minimise depending on whether a tray host is present at that moment.
 */
#include "platform/desktop/desktop_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

#include "globals/vars.h"
#include "platform/desktop/desktop_slots.h"

namespace {

QPointer<QWidget> &windowSlot() {
    return Vars::desktopSlots().window;
}

// An explicit setting wins; otherwise a window colour with lightness below 128 of 255 counts as
// dark.
bool resolveIsDark(std::optional<bool> isDarkMode) {
    if (isDarkMode.has_value()) {
        return *isDarkMode;
    }
    // Qt 6.4 has no colour-scheme hint: a dark system palette means a dark desktop.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

void applyBackground(QWidget *window, const QColor &color) {
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, color);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}

QScreen *screenOf(QWidget *window) {
    // A window not yet placed may have no screen; the primary screen is used then.
    return window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
}

void centreOnScreen(QWidget *window) {
    QScreen *screen = screenOf(window);
    if (screen == nullptr) {
        return;
    }
    // frameGeometry includes the frame, so the framed window, not only its contents, is centred.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

}  // namespace

DesktopWindowMetrics::Fitted DesktopWindowMetrics::fitToAvailableArea(const QSize &available, const QSize &frameExtra) {
    const QSize wanted(width, height);
    const QSize least(minimumWidth, minimumHeight);
    // Without a screen area the sizes stay 1280x800 and 1024x640.
    if (available.isEmpty()) {
        return {wanted, least};
    }
    // Example: 1366x728 available with the 8x40 allowance gives room 1358x688, size 1280x688 and
    // minimum 1024x640; 1000x600 gives room 992x560, which becomes both size and minimum.
    // expandedTo keeps the room at least 1x1 when the frame exceeds the area.
    const QSize room = (available - frameExtra).expandedTo(QSize(1, 1));
    const QSize size = wanted.boundedTo(room);
    return {size, least.boundedTo(size)};
}

QColor desktopWindowBackgroundColor(std::optional<bool> isDarkMode) {
    return resolveIsDark(isDarkMode) ? QColor(0x04, 0x0B, 0x1B) : QColor(0xF3, 0xF5, 0xFC);
}

void setDesktopWindow(QWidget *window) {
    windowSlot() = window;
}

QWidget *desktopWindow() {
    return windowSlot().data();
}

void initDesktopWindow(QWidget *window) {
    if (window == nullptr) {
        return;
    }
    setDesktopWindow(window);
    QScreen *screen = screenOf(window);
    const auto fitted = DesktopWindowMetrics::fitToAvailableArea(screen != nullptr ? screen->availableSize() : QSize());
    window->setMinimumSize(fitted.minimum);
    window->resize(fitted.size);
    if (window->windowTitle().isEmpty()) {
        window->setWindowTitle(QGuiApplication::applicationDisplayName());
    }
    applyBackground(window, desktopWindowBackgroundColor());
    centreOnScreen(window);
    focusDesktopWindow();
}

void syncDesktopWindowBackground(std::optional<bool> isDarkMode) {
    if (QWidget *window = desktopWindow()) {
        applyBackground(window, desktopWindowBackgroundColor(isDarkMode));
    }
}

void focusDesktopWindow() {
    QWidget *window = desktopWindow();
    if (window == nullptr) {
        return;
    }
    // Clearing the minimised bit and adding the active one restores a minimised window before show
    // and raise.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

bool isWindowFocused() {
    QWidget *window = desktopWindow();
    return window != nullptr && window->isVisible() && window->isActiveWindow();
}

CloseToHideFilter::CloseToHideFilter(QObject *parent, TrayQuery trayAvailable)
    : QObject(parent), trayAvailable_(std::move(trayAvailable)) {
    if (!trayAvailable_) {
        trayAvailable_ = &QSystemTrayIcon::isSystemTrayAvailable;
    }
}

bool CloseToHideFilter::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Close) {
        // Only top-level windows are affected; closes of child widgets pass on untouched.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget != nullptr && widget->isWindow()) {
            event->ignore();
            if (trayAvailable_()) {
                widget->hide();
            } else {
                widget->showMinimized();  // the task bar or a second start brings it back
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void installCloseToHide(QWidget *window, CloseToHideFilter::TrayQuery trayAvailable) {
    // The filter is parented to the window, so a direct-child lookup detects an earlier install.
    if (window == nullptr || window->findChild<CloseToHideFilter *>(QString(), Qt::FindDirectChildrenOnly)) {
        return;
    }
    window->installEventFilter(new CloseToHideFilter(window, std::move(trayAvailable)));
}
