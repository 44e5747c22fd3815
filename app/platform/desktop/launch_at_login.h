#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

// Launch at login as an XDG autostart entry ("$XDG_CONFIG_HOME/autostart").

// One Exec argument quoted as the Desktop Entry format requires: reserved
// characters put the argument in double quotes, where '"', '`', '$' and '\'
// are backslash-escaped; '%' is doubled so it is never read as a field code.
QString quoteExecArgument(const QString &argument);

// The text of the entry for the given executable; `icon` (a theme icon name or an
// absolute path) is left out when empty.
QString autostartEntryText(const QString &appName, const QString &executable, const QString &icon = {});

// Writes "<autostartDir>/velmora.desktop" unless an identical entry is there.
// Returns true when the entry is present afterwards; otherwise `error` says why.
bool writeAutostartEntry(const QString &autostartDir, const QString &appName, const QString &executable,
                         QString *error = nullptr, const QString &icon = {});

// Where the entry goes and what it starts.
struct LaunchAtLoginTarget {
    QString autostartDir;
    QString appName;
    QString executable;
    QString icon;

    // "$XDG_CONFIG_HOME/autostart", the application's display name, the running
    // executable and the program's icon.
    static LaunchAtLoginTarget ofRunningProgram();
};

// Whether `executable` runs from the build folder it was built in (a CMake cache beside its
// "bin" folder): such a copy is a developer's or a demo's, and is not started at login.
bool runsFromBuildTree(const QString &executable);

// Registers the executable for launch at login (again, if the user removed it). The
// file work runs on a worker thread; waiting for it stops at `cap` with a debug line,
// and a failure is printed, never thrown. Start it without awaiting it.
QCoro::Task<void> ensureLaunchAtLoginEnabled(LaunchAtLoginTarget target = LaunchAtLoginTarget::ofRunningProgram(),
                                             std::chrono::milliseconds cap = std::chrono::seconds(8));
