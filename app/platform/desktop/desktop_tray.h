#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The tray item of the desktop: icon "assets/tray_icon.png", the application's name as
// tooltip, and a menu of "show", "settings", a separator and "quit". A click with
// either button opens the menu.
class DesktopTray final : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> show;          // default: focusDesktopWindow
        std::function<void()> openSettings;  // default: openSettingsModal
        std::function<void()> quit;          // default: quitApplication
        // Whether a tray host shows the item (default: QSystemTrayIcon::isSystemTrayAvailable);
        // without one, closing the window minimises it rather than hiding it.
        std::function<bool()> trayAvailable;
    };

    explicit DesktopTray(Hooks hooks = {}, QObject *parent = nullptr);
    ~DesktopTray() override;

    QSystemTrayIcon *icon() const { return icon_; }
    QMenu *menu() const { return menu_; }
    // The menu entry with this key, or null.
    QAction *action(const QString &key) const;

    // What choosing an entry does; an unknown key does nothing.
    void choose(const QString &key);

private:
    Hooks hooks_;
    QMenu *menu_ = nullptr;
    QSystemTrayIcon *icon_ = nullptr;
};

// Makes the window's close button hide it (minimise it while no tray host shows the
// item), and puts up the tray item (once).
void initTray(QWidget *window, DesktopTray::Hooks hooks = {});
// Removes the tray item.
void destroyTray();
DesktopTray *desktopTray();

// Builds the settings dialog the tray opens (the settings screen in its compact form);
// its result "developer-options" opens the developer options.
using SettingsDialogBuilder = std::function<QDialog *(QWidget *parent)>;
void setSettingsDialogBuilder(SettingsDialogBuilder builder);

// Shows the window, then the settings dialog over it.
QCoro::Task<void> openSettingsModal();

// The tray's quit: hides the tray item, writes every pending change of the persisted
// state to disk, and leaves the event loop with exit code 0. Nothing is deleted before
// the loop has returned (the tray item is removed then), so it may run from inside the
// tray menu's own handler.
void quitApplication();
