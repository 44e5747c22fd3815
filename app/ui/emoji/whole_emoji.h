#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTextLayout>

#include <memory>

class QPainter;

// Text that Qt itself draws (names, one-line previews, the plain viewer) with each emoji
// as the colour font's one picture of it. Left to Qt, a keycap, a flag or a joined sequence
// falls apart in two pictures: Qt takes the variation selector from another font, and the
// sequence is shaped in two pieces ("1" beside a blank keycap, a heart beside a fire).
namespace WholeEmoji {

// One range per emoji of `text` that the colour font has all of: shaped in that font alone.
QList<QTextLayout::FormatRange> formats(QStringView text);

// How wide `text` shows in a Line of the font of `metrics` (`pixelSize` pixels): its text as
// the font measures it, each emoji as wide as its picture.
qreal advance(QStringView text, const QFontMetricsF &metrics, int pixelSize);

// `text` as it shows in `width` in a Line of `font`: all of it, or its start and "…"
// (ElidedText), each emoji measured by its kept advance: measured as text, each decoded its
// picture in the colour font, and a text of thousands of different emoji took a third of a
// second to cut. Only the start that may show is read.
QString elided(const QString &text, const QFont &font, qreal width);

// One line of text, never wrapped, its emoji laid out as blank cells of the text's own font
// and painted over with their pictures (EmojiCells), as a message's text is. Shaped by Qt in
// the colour font, an emoji after Thai or Devanagari took that script, which the font has no
// tables for, and showed as an empty box.
class Line {
public:
    Line() = default;
    // `formats`: the text's own ranges (a markup's), in text order and apart.
    Line(const QString &text, const QFont &font, const QList<QTextLayout::FormatRange> &formats = {});

    qreal width() const;
    qreal ascent() const;
    // Draws the line from `left` on the baseline at `baseline`, as QPainter::drawText does.
    void draw(QPainter &painter, qreal left, qreal baseline) const;

private:
    struct Laid;
    std::shared_ptr<const Laid> laid_;  // shared: the line is copied with what holds it
};

}  // namespace WholeEmoji
