#pragma once

#include <QString>
#include <QStringView>

// The start of a text on one line, for the strips above the composer: each run of white
// space (line breaks too) one blank, both ends trimmed. A text longer than `length` is cut
// where a user-perceived character starts (never inside a surrogate pair, a flag or a joined
// emoji) and ends with "…". Only as much of the text is read as the snippet shows: a strip
// naming a message of 400,000 characters measures a few hundred.
namespace OneLineSnippet {

// More than the widest strip shows on one line.
constexpr qsizetype kLength = 500;

QString of(QStringView text, qsizetype length = kLength);

}  // namespace OneLineSnippet
