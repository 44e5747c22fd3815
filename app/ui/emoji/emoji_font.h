#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>

// The colour emoji font of the system (fonts-noto-color-emoji) and emoji drawn with it,
// cached as pixmaps: the font's bitmaps are large and scaling them on every paint is slow.
namespace EmojiFont {

QString family();
QFont font(int pixelSize);
// The emoji drawn `size` logical pixels square at the given device pixel ratio.
QPixmap pixmap(const QString &emoji, int size, qreal devicePixelRatio = 1.0);

}  // namespace EmojiFont
