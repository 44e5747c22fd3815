#pragma once

#include <QString>

// Launch at login as an XDG autostart entry ("$XDG_CONFIG_HOME/autostart").

// One Exec argument quoted as the Desktop Entry format requires: reserved
// characters put the argument in double quotes, where '"', '`', '$' and '\'
// are backslash-escaped; '%' is doubled so it is never read as a field code.
QString quoteExecArgument(const QString &argument);

// The text of the entry for the given executable.
QString autostartEntryText(const QString &appName, const QString &executable);

// Writes "<autostartDir>/velmora.desktop" unless an identical entry is there.
// Returns true when the entry is present afterwards.
bool writeAutostartEntry(const QString &autostartDir, const QString &appName, const QString &executable);

// Registers the running executable for launch at login without blocking the
// caller: the file work runs on a worker thread.
void ensureLaunchAtLoginEnabled();
