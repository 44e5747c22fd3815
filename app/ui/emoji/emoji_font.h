#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPaintDevice>
#include <QPixmap>
#include <QString>

#include <utility>

// The colour emoji font of the system (fonts-noto-color-emoji) and emoji drawn with it,
// cached as pixmaps: the font's bitmaps are large and scaling them on every paint is slow.
namespace EmojiFont {

QString family();
QFont font(int pixelSize);
// Whether the colour font has every character of `emoji` (a variation selector aside).
bool hasAllOf(const QString &emoji);
// The font `emoji` is drawn and measured with: the colour font alone where it has all of
// it, so that a keycap or a joined sequence is one picture.
QFont fontFor(const QString &emoji, int pixelSize);
// `font` with the colour emoji font first: for a text of emoji alone, whose glyphs the
// text font may also have in black and white.
QFont colourFirst(QFont font);
// The [start, end) of each emoji (user-perceived character) in `text`, side by side ones apart.
QList<std::pair<int, int>> emojiClusters(QStringView text);
// Whether a code point is drawn as an emoji on its own (pictographs, dingbats, flags' letters).
bool isPictograph(char32_t c);

// An emoji as the colour font draws it in text at `pixelSize`: its advance, and a picture
// as wide as that and as tall as the font's line, the baseline at the font's ascent.
// Both are kept per emoji and size: the font's glyphs are bitmaps that are decoded anew
// each time text laid out with the font meets one. The advance is found by shaping with
// the font's tables, without its bitmaps.
qreal textAdvance(const QString &emoji, int pixelSize);
// How `text` lays out in `font` alone, no other font looked for (as the blank cell an emoji
// is laid out as): its advance, and how many times a letter spacing is added to it (once a
// cluster the font shapes: measured, not assumed).
struct AloneWidth {
    qreal advance = 0;
    qreal spacings = 0;
    // The letter spacing that makes it `width` wide.
    qreal spacingFor(qreal width) const { return spacings >= 1 ? (width - advance) / spacings : 0; }
};
AloneWidth aloneWidth(const QFont &font, const QString &text);
// The same for many texts in one font: the font is looked up once.
class AloneMeasure {
public:
    explicit AloneMeasure(const QFont &font);
    AloneWidth of(const QString &text) const;

private:
    QFontMetricsF plain_;
    QFontMetricsF spaced_;  // a pixel of letter spacing
};
// How many advances `textAdvance` keeps.
constexpr int kAdvancesKept = 65'536;
qreal textAscent(int pixelSize);
QPixmap textPicture(const QString &emoji, int pixelSize, qreal devicePixelRatio = 1.0);
// The same for painting on `device`: into a widget, a picture not made yet may come back
// null once this turn of the event loop has made pictures for a while, and the widget is
// painted again at the next turn.
QPixmap textPicture(const QString &emoji, int pixelSize, qreal devicePixelRatio, QPaintDevice *device);
// The emoji drawn `size` logical pixels square at the given device pixel ratio.
QPixmap pixmap(const QString &emoji, int size, qreal devicePixelRatio = 1.0);

}  // namespace EmojiFont
