#pragma once

#include <QList>
#include <QStringView>

#include <utility>

// Text that looks the same laid out without OpenType shaping, but for kerning and
// ligatures: Latin, Greek and Cyrillic letters without combining marks, Hebrew letters
// without points, digits, spaces, punctuation and symbols (the pictographs' plane among
// them). Other scripts join, reorder, stack or pick their letters' forms through the font's
// tables, and so do combining marks; invisible format characters (joiners, direction marks,
// the soft hyphen) are hidden only by the shaper. Right-to-left text laid out so keeps its
// brackets unmirrored: Hebrew goes with no character that mirrors.
namespace UnshapedText {

bool looksTheSame(QStringView text);
// The same of `text` without its ranges `apart` ([start, end), in order).
bool looksTheSameOutside(QStringView text, const QList<std::pair<int, int>> &apart);

}  // namespace UnshapedText
