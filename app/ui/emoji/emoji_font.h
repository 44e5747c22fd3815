#pragma once

#include <QFont>
#include <QList>
#include <QPixmap>
#include <QString>

#include <utility>

// The colour emoji font of the system (fonts-noto-color-emoji) and emoji drawn with it,
// cached as pixmaps: the font's bitmaps are large and scaling them on every paint is slow.
namespace EmojiFont {

QString family();
QFont font(int pixelSize);
// `font` with the colour emoji font first: for a text of emoji alone, whose glyphs the
// text font may also have in black and white.
QFont colourFirst(QFont font);
// Whether the text holds emoji and nothing else but white space.
bool isEmojiOnly(const QString &text);
// The [start, end) of each emoji in `text`. Ordinary text must not name the colour font
// among its families: the font would then also draw its spaces and digits, which it has too.
QList<std::pair<int, int>> emojiSpans(const QString &text);
// The emoji drawn `size` logical pixels square at the given device pixel ratio.
QPixmap pixmap(const QString &emoji, int size, qreal devicePixelRatio = 1.0);

}  // namespace EmojiFont
