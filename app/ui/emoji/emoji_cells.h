#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

class QPainter;

// The emoji of a laid-out text, as blank cells of the text's own font painted over with
// pictures kept per emoji. Laid out in the colour emoji font, every emoji costs a decoded
// bitmap (the font's glyph sizes are not kept between uses): a message of some thousand
// emoji held the window for seconds.
class EmojiCells {
public:
    // Turns each emoji of `shown` into a cell as wide as the emoji: a placeholder and
    // zero-width characters in place of its code units, so that positions in the text stay
    // as they were and no line ends inside it, and appends to `formats` (the text's own
    // ranges, in text order and apart) the ranges that size the cells and hide them. A cell
    // in underlined or struck-out text keeps its line, in the range's colour or `textColour`.
    void mark(QString &shown, const QFont &font, QList<QTextLayout::FormatRange> &formats,
              const QColor &textColour = QColor());

    bool isEmpty() const { return cells_.isEmpty(); }
    int count() const { return int(cells_.size()); }

    // Paints the emoji of the lines of `layout` that lie inside `sight` (every line when
    // it is not valid), the layout drawn at `origin`: before the layout itself, whose
    // underlines and strike-outs go over the pictures.
    void paint(QPainter &painter, const QTextLayout &layout, const QPointF &origin, const QRectF &sight) const;

private:
    struct Cell {
        int start = 0;
        QString emoji;
    };
    QList<Cell> cells_;  // in text order
    int pixelSize_ = 16;
};
