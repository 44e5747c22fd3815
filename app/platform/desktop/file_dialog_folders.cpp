/*
 * Keeps the folder of the last picked file in a process-wide static and offers it first; otherwise
 * the standard folder for the kind when it exists, else home.
 */
#include "platform/desktop/file_dialog_folders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace FileDialogFolders {

namespace {

QString &lastFolder() {
    static QString folder;
    return folder;
}

bool isFolder(const QString &path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// Documents is both its own case and the answer for any other value.
QStandardPaths::StandardLocation locationOf(Kind kind) {
    switch (kind) {
        case Kind::images:
            return QStandardPaths::PicturesLocation;
        case Kind::videos:
            return QStandardPaths::MoviesLocation;
        case Kind::documents:
            break;
    }
    return QStandardPaths::DocumentsLocation;
}

}  // namespace

QString startFolder(Kind kind) {
    if (isFolder(lastFolder())) {
        return lastFolder();
    }
    // The user's folder of that kind is named even when it was never made.
    const QString standard = QStandardPaths::writableLocation(locationOf(kind));
    return isFolder(standard) ? standard : QDir::homePath();
}

void rememberPick(const QString &pickedFile) {
    if (!pickedFile.isEmpty()) {
        // absolutePath resolves a relative name against the working folder at pick time, so the
        // stored folder stays valid later.
        lastFolder() = QFileInfo(pickedFile).absolutePath();
    }
}

void forgetLastFolder() {
    lastFolder().clear();
}

}  // namespace FileDialogFolders
