#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/desktop/desktop_tray.h"

// What the desktop integration remembers for the process, held by the registry
// (Vars::desktopSlots): the main window the focus operations act on, the tray item, and
// the builder of the settings dialog the tray opens.
struct DesktopSlots {
    QPointer<QWidget> window;
    QPointer<DesktopTray> tray;
    SettingsDialogBuilder settingsDialogBuilder;
};
