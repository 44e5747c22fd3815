#pragma once

#include <QString>

// Where the application's file dialogs open: in the folder of the last file the user
// picked (while this program runs), else in the user's folder for the kind of file asked
// for, else in the home folder; never in the program's working folder, which for a
// program started from a terminal or a checkout means nothing to the user.
namespace FileDialogFolders {

enum class Kind { images, videos, documents };

QString startFolder(Kind kind);
// Called with a file the user picked: its folder is where the next dialog opens.
void rememberPick(const QString &pickedFile);
// Back to the user's folders, as at start.
void forgetLastFolder();

}  // namespace FileDialogFolders
