#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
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

// `text` as it shows in `width` in a Line of `font`: all of it, or what of it fits with "…"
// where `mode` says (ElidedText), each emoji measured by its kept advance: measured as text,
// each decoded its picture in the colour font, and a text of thousands of different emoji
// took a third of a second to cut. Only the ends that may show are read.
QString elided(const QString &text, const QFont &font, qreal width, Qt::TextElideMode mode = Qt::ElideRight);

// The lines `text` (its line breaks read as spaces) shows in at `width` in Lines of `font`,
// broken where Qt breaks it, each emoji as wide as its picture: at most `maxLines`, the last
// cut with "…" when text is left over.
QStringList wrapped(const QString &text, const QFont &font, qreal width, int maxLines);
// The direction of `text` as one paragraph, for the Lines `wrapped` gives.
Qt::LayoutDirection directionOf(const QString &text);

// One line of text, never wrapped, its emoji laid out as blank cells of the text's own font
// and painted over with their pictures (EmojiCells), as a message's text is. Shaped by Qt in
// the colour font, an emoji after Thai or Devanagari took that script, which the font has no
// tables for, and showed as an empty box.
class Line {
public:
    Line() = default;
    // `formats`: the text's own ranges (a markup's), in text order and apart. `direction`: the
    // paragraph's, for a line of a wrapped paragraph (a line of its own takes it from its first
    // letter, and a left-to-right paragraph's line that starts in Arabic would read backwards).
    Line(const QString &text, const QFont &font, const QList<QTextLayout::FormatRange> &formats = {},
         Qt::LayoutDirection direction = Qt::LayoutDirectionAuto);

    qreal width() const;
    qreal ascent() const;
    // Draws the line from `left` on the baseline at `baseline`, as QPainter::drawText does.
    void draw(QPainter &painter, qreal left, qreal baseline) const;

private:
    struct Laid;
    std::shared_ptr<const Laid> laid_;  // shared: the line is copied with what holds it
};

// A text a person or an agent wrote (a name, a subtitle, a file name) as a box shows it: in
// at most a few lines, the last cut to the box's width with "…" (elided, wrapped), each emoji
// the colour font's one picture (Line), placed as QPainter::drawText places text. Drawn by
// drawText, a keycap or a joined sequence falls apart in two pieces ("1" beside an empty
// keycap, a grey heart beside a fire). Keeps what it laid out: a widget repaints far more often
// than its text, font or width change.
class FittedText {
public:
    // The lines `text` shows as in `width`: laid out again only when one of these changed.
    void fit(const QString &text, const QFont &font, qreal width, Qt::TextElideMode mode = Qt::ElideRight,
             int maxLines = 1);
    // Draws the lines fitted last in `box` with the painter's pen: each placed across as
    // `alignment` says (in the painter's layout direction), the block of them up and down by
    // the font's own height, so that text of any script sits where Latin would, on whole
    // pixels, so that the pictures are as sharp as the text.
    void draw(QPainter &painter, const QRectF &box, Qt::Alignment alignment) const;
    // Fits `text` to the box's width in the painter's font, then draws it there.
    void draw(QPainter &painter, const QRectF &box, Qt::Alignment alignment, const QString &text,
              Qt::TextElideMode mode = Qt::ElideRight, int maxLines = 1);

    const QList<Line> &lines() const { return lines_; }
    // The widest line's width.
    qreal width() const;
    // How tall the fitted lines stand, a font's height each.
    qreal height() const;

private:
    QString text_;
    QFont font_;
    qreal width_ = -1;
    Qt::TextElideMode mode_ = Qt::ElideRight;
    int maxLines_ = 1;
    QList<Line> lines_;
};

}  // namespace WholeEmoji
