#pragma once

#include <QString>

// Initials for avatars, taken by user-perceived character (grapheme), not by UTF-16 unit:
// a name starting with an emoji or a letter with a combining mark keeps it whole. A
// word's initial comes after the brackets and quotes that open it ("Sam (Support)" is
// "SS"), and a word of punctuation alone ("Sales - EU") gives none.
namespace AvatarInitials {
// The first grapheme in upper case; "?" for a blank name.
QString firstLetter(const QString &name);
// The first graphemes of the first two words (one word: its first); "?" for a blank name.
QString initials(const QString &name);
}  // namespace AvatarInitials
