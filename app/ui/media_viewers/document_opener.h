#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>

// Opens a document with the desktop's default application (never through a shell). A
// file the desktop would run instead of show (a .desktop entry, an executable, a script,
// an installer) is never opened: its folder is shown in the file manager instead.
class DocumentOpener {
public:
    // The desktop's actions, each false when the desktop did nothing (no application for
    // the file, no file manager); the defaults use QDesktopServices and
    // revealInFileManager. Tests put their own in.
    std::function<bool(const QUrl &)> openUrl;
    std::function<QCoro::Task<bool>(QString path)> showInFileManager;

    static DocumentOpener defaults();

    enum class Outcome {
        opened,
        shownInFolder,
        notOpened,       // the desktop has no application for the file
        folderNotShown,  // a runnable file whose folder could not be shown either
    };
    // Both keep what they need of the opener before their first wait: the opener may go
    // while they run.
    QCoro::Task<Outcome> open(QString path) const;
    // Shows the file in its folder; false when nothing could show it.
    QCoro::Task<bool> showInFolder(QString path) const;

    // The reasons the user is given, inside "couldNotOpenFile", in the current language.
    static QString noApplicationReason();
    static QString folderNotShownReason(const QString &path);

    // Whether the desktop would run the file rather than show it: by its name, by its
    // content's type, or by its executable bit.
    static bool isRunnable(const QString &path);
};
