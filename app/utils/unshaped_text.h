#pragma once

#include <QStringView>

// Text that looks the same laid out without OpenType shaping, but for kerning and
// ligatures: Latin, Greek and Cyrillic letters without combining marks, digits, spaces,
// punctuation and symbols (the pictographs' plane among them). Other scripts join,
// reorder, stack or pick their letters' forms through the font's tables, and so do
// combining marks; invisible format characters (joiners, direction marks, the soft
// hyphen) are hidden only by the shaper.
namespace UnshapedText {

bool looksTheSame(QStringView text);

}  // namespace UnshapedText
