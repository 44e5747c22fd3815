/*
 * Builds the tray icon and its menu, routing each entry through choose() to the hooks, with
 * defaults for any hook left empty. The tray, the window and the settings dialog builder live in
 * the registry's desktop slots, so initTray makes one tray per process and destroyTray removes it
 * together with the window's close filter. openSettingsModal shows the dialog over the focused
 * window and may follow its result to the developer options; quitApplication leaves the loop
 * without deleting anything.
 */
#include "platform/desktop/desktop_tray.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDialog>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include "core/detached.h"
#include "engine/debug_print.h"
#include "globals/vars.h"
#include "localization/localizations.h"
#include "platform/desktop/desktop_slots.h"
#include "platform/desktop/desktop_window.h"
#include "platform/desktop/persisted_state_flush.h"
#include "router/app_router.h"
#include "router/navigator.h"
#include "utils/assets.h"

namespace {

// These keys are also the actions' object names, which action() looks up.
constexpr auto kShow = "show";
constexpr auto kSettings = "settings";
constexpr auto kQuit = "quit";

QPointer<DesktopTray> &traySlot() {
    return Vars::desktopSlots().tray;
}

SettingsDialogBuilder &settingsDialogBuilder() {
    return Vars::desktopSlots().settingsDialogBuilder;
}

QAction *addEntry(QMenu *menu, const char *key, const QString &label) {
    QAction *action = menu->addAction(label);
    action->setObjectName(QString::fromLatin1(key));
    return action;
}

}  // namespace

DesktopTray::DesktopTray(Hooks hooks, QObject *parent) : QObject(parent), hooks_(std::move(hooks)) {
    if (!hooks_.show) {
        hooks_.show = [] { focusDesktopWindow(); };
    }
    if (!hooks_.openSettings) {
        // The hook cannot await, so the settings task runs detached with a label for its log.
        hooks_.openSettings = [] { Detached::run(openSettingsModal(), QStringLiteral("[Tray] settings")); };
    }
    if (!hooks_.quit) {
        hooks_.quit = quitApplication;
    }

    // The menu has no parent widget: the tray item shows it on its own.
    menu_ = new QMenu();
    // The second member of each pair is the key given to ::tr, not the shown text.
    for (const auto &[key, label] : {std::pair{kShow, "trayShowApp"}, std::pair{kSettings, "settings"}}) {
        const QString ownKey = QString::fromLatin1(key);
        connect(addEntry(menu_, key, ::tr(QString::fromLatin1(label))), &QAction::triggered, this,
                [this, ownKey] { choose(ownKey); });
    }
    menu_->addSeparator();
    connect(addEntry(menu_, kQuit, ::tr(QStringLiteral("trayQuit"))), &QAction::triggered, this,
            [this] { choose(QString::fromLatin1(kQuit)); });

    icon_ = new QSystemTrayIcon(this);
    icon_->setIcon(QIcon(Assets::path(QStringLiteral("assets/tray_icon.png"))));
    icon_->setToolTip(::tr(QStringLiteral("appName")));
    icon_->setContextMenu(menu_);
    // The context button opens the menu by itself; the main button does the same here.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) {
            menu_->popup(QCursor::pos());
        }
    });
    icon_->show();
}

DesktopTray::~DesktopTray() {
    delete icon_;  // before the menu it refers to
    icon_ = nullptr;
    delete menu_;
}

QAction *DesktopTray::action(const QString &key) const {
    // Direct children only: addAction parents each action to the menu, and addEntry names it.
    return menu_->findChild<QAction *>(key, Qt::FindDirectChildrenOnly);
}

void DesktopTray::choose(const QString &key) {
    if (key == QLatin1String(kShow)) {
        hooks_.show();
    } else if (key == QLatin1String(kSettings)) {
        hooks_.openSettings();
    } else if (key == QLatin1String(kQuit)) {
        hooks_.quit();
    }
}

void initTray(QWidget *window, DesktopTray::Hooks hooks) {
    installCloseToHide(window, hooks.trayAvailable);
    // A repeated call still tries the close filter (installCloseToHide ignores a repeat) but keeps
    // the first tray and its hooks.
    if (!traySlot()) {
        traySlot() = new DesktopTray(std::move(hooks), qApp);
        // The tray goes once the event loop has returned, never from inside its own menu.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, traySlot().data(), [] { destroyTray(); });
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        debugPrint(QStringLiteral("[Tray] no system tray on this desktop; closing the window minimises it"));
    }
}

void destroyTray() {
    if (QWidget *window = desktopWindow()) {
        // Deleting the filter gives the window its normal close back once the tray is gone.
        delete window->findChild<CloseToHideFilter *>(QString(), Qt::FindDirectChildrenOnly);
    }
    // The QPointer clears itself when the tray is deleted, so a second call deletes null.
    delete traySlot().data();
}

DesktopTray *desktopTray() {
    return traySlot().data();
}

void setSettingsDialogBuilder(SettingsDialogBuilder builder) {
    settingsDialogBuilder() = std::move(builder);
}

QCoro::Task<void> openSettingsModal() {
    focusDesktopWindow();
    GlobalNavigator &navigator = navigatorKey();
    QWidget *context = navigator.currentContext();
    // With no current context the window is shown but no dialog.
    if (context == nullptr) {
        co_return;
    }
    const SettingsDialogBuilder &build = settingsDialogBuilder();
    if (!build) {
        debugPrint(QStringLiteral("[Tray] no settings screen to open"));
        co_return;
    }
    // Watches the context across the dialog's await; if it was destroyed meanwhile the
    // developer-options result is dropped.
    QPointer<QWidget> mounted(context);
    // The dialog gets the context's top-level window as its parent.
    const QVariant result = co_await navigator.showDialog(build(context->window()));
    if (mounted && result.toString() == QLatin1String("developer-options")) {
        if (AppRouter *router = navigatorKey().router()) {
            Detached::run(router->push(QStringLiteral("/developer-options")),
                          QStringLiteral("[Tray] developer options"));
        }
    }
}

void quitApplication() {
    // Called from the menu's own handler: the menu still has its mouse release to finish.
    // Everything stays alive until the event loop returns (the tray is removed then);
    // only the icon disappears at once.
    if (DesktopTray *tray = desktopTray(); tray != nullptr && tray->icon() != nullptr) {
        tray->icon()->hide();
    }
    // The store is closed before exit so pending writes reach disk.
    closePersistedStateStore();
    QCoreApplication::exit(0);
}
