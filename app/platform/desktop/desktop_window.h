#pragma once

#include <QColor>
#include <QObject>
#include <QSize>

#include <functional>
#include <optional>

#include "platform/desktop/window_controls.h"

class QWidget;

// The main window's geometry and behaviour on the desktop: opened at 1280x800,
// centred, never smaller than 1024x640 (both clamped to a smaller screen), painted in
// the theme colour before the first frame, and hidden (not closed) by its close button.
namespace DesktopWindowMetrics {
inline constexpr int width = 1280;
inline constexpr int height = 800;
inline constexpr int minimumWidth = 1024;
inline constexpr int minimumHeight = 640;
// Room left for the window manager's frame when the real frame is not yet known.
inline constexpr int frameAllowanceWidth = 8;
inline constexpr int frameAllowanceHeight = 40;

struct Fitted {
    QSize size;
    QSize minimum;
};
// The opening size and the minimum for a screen's available area (in device-independent
// pixels, so scaling is accounted for): the sizes above where they fit, else clamped so
// the framed window stays on the screen. An empty area leaves the sizes as they are.
Fitted fitToAvailableArea(const QSize &available,
                          const QSize &frameExtra = {frameAllowanceWidth, frameAllowanceHeight});
}  // namespace DesktopWindowMetrics

// #040B1B when dark, #F3F5FC otherwise. An absent setting lets the system decide.
QColor desktopWindowBackgroundColor(std::optional<bool> isDarkMode = std::nullopt);

// Remembers the application's main window; the focus operations act on it.
void setDesktopWindow(QWidget *window);
QWidget *desktopWindow();

// Applies the window options (size, minimum, centre, colour, title) and shows it.
void initDesktopWindow(QWidget *window);

// Window colour for a dark-mode setting (absent: the system decides).
void syncDesktopWindowBackground(std::optional<bool> isDarkMode = std::nullopt);

// Shows the window (also when minimised or hidden), raises it and asks for focus.
void focusDesktopWindow();

// Whether the window manager reports the window as the active one.
bool isWindowFocused();

// Swallows close requests on the watched window. With a system tray to bring it back
// the window hides and the process lives on in the tray; without one a hidden window
// could not be reached again, so it is minimised instead. Quitting goes through
// QApplication::quit.
class CloseToHideFilter final : public QObject {
    Q_OBJECT
public:
    // Whether a tray host shows the tray item; asked at each close, as a tray host may
    // come and go. Empty: QSystemTrayIcon::isSystemTrayAvailable.
    using TrayQuery = std::function<bool()>;

    explicit CloseToHideFilter(QObject *parent = nullptr, TrayQuery trayAvailable = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TrayQuery trayAvailable_;
};

// Installs the close-to-hide behaviour on the window (once).
void installCloseToHide(QWidget *window, CloseToHideFilter::TrayQuery trayAvailable = {});

// The registry's view of the window remembered by setDesktopWindow.
class DesktopWindowControls final : public WindowControls {
public:
    void focus() override { focusDesktopWindow(); }
    bool isFocused() const override { return isWindowFocused(); }
};
