#pragma once

#include <QString>

// How much of a name from outside a file name keeps.
enum class FileNameCharacters {
    // Any printable character: the name stays readable ("Bericht über.pdf").
    printable,
    // Only ASCII letters, digits, ".", "_" and "-"; every other character becomes "_".
    portable,
};

// A name from outside (an attachment's, a server's, a clipboard's) made into the name of
// a file that stays inside the folder it is put in: it never holds a separator, never
// is empty, "." or "..", and holds no control or format characters (such as a
// right-to-left override that would disguise the extension).
// - printable: folders are dropped (the last path segment is kept), control and format
//   characters removed, leading dots and spaces trimmed (no hidden files), at most 180
//   UTF-8 bytes with the extension kept; "download" when nothing is left.
// - portable: every other character, separators included, becomes "_"; an empty name,
//   "." or ".." gets a leading "_".
QString safeFileName(const QString &name, FileNameCharacters characters = FileNameCharacters::printable);
