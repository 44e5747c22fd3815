#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// Opens a document with the desktop's default application (never through a shell). A
// file the desktop would run instead of show (a .desktop entry, an executable, a script,
// an installer) is never opened: its folder is shown in the file manager instead.
class DocumentOpener {
public:
    // The desktop's actions; the defaults use QDesktopServices and the file manager's
    // D-Bus interface. Tests put their own in.
    std::function<bool(const QUrl &)> openUrl;
    std::function<void(const QString &path)> showInFileManager;

    static DocumentOpener defaults();

    enum class Outcome { opened, shownInFolder };
    Outcome open(const QString &path) const;

    // Whether the desktop would run the file rather than show it: by its name, by its
    // content's type, or by its executable bit.
    static bool isRunnable(const QString &path);
};
