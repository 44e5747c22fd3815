#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Opening a privacy settings pane with the desktop's own settings program.
namespace SettingsPanes {

// The command that opens `pane` (one of PermissionsChannel::Pane) on the desktop named
// by `currentDesktop` (the value of XDG_CURRENT_DESKTOP, a colon-separated list);
// nothing when that desktop has no such page or is not known.
std::optional<QStringList> commandFor(const QString &pane, const QString &currentDesktop);

// Starts that command for this session's desktop when its program is installed;
// otherwise logs that nothing was opened. Never fails.
void open(const QString &pane);

}  // namespace SettingsPanes
