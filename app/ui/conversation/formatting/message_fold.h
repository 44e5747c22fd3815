#pragma once

#include <QString>

// A long message is shown folded to its first screenful, so that laying it out and
// painting it cost the same whatever the whole text's length (a pasted log may run to
// megabytes). The whole text stays in the message: copy, forward and the full-text
// viewer take it from there.
namespace MessageFold {

constexpr qsizetype kMaxCharacters = 3000;
constexpr int kMaxLines = 40;

struct Folded {
    QString shown;        // the part a bubble lays out
    bool folded = false;  // something was left out
};

// The whole text when it fits; else its start, cut at the last line end or space before
// the limits where one is near, never inside a character.
Folded fold(const QString &text);

}  // namespace MessageFold
