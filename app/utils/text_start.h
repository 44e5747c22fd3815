#pragma once

#include <QString>
#include <QStringView>

// The start of a text that may run to hundreds of thousands of characters, for the places
// that show only its beginning (a notification, a quote, a one-line strip): laying out or
// sending all of it there costs its whole length for nothing.
namespace TextStart {

// Where the stretch from `knownStart` is cut at or before `position`: where a user-perceived
// character starts, or, when one character runs from the stretch's start past `position`,
// where a code point does (a surrogate pair is never parted).
qsizetype cutAtOrBefore(QStringView text, qsizetype position, qsizetype knownStart = 0);

// `text` when it is at most `maxCharacters` long; else its start, cut as above, without
// the white space at the cut, and "…".
QString of(const QString &text, qsizetype maxCharacters);

}  // namespace TextStart
