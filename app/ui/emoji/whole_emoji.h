#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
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

// `text` laid out that way in one line, never wrapped, with `more` ranges beneath the emoji's
// (a markup's).
std::shared_ptr<QTextLayout> oneLine(const QString &text, const QFont &font,
                                     const QList<QTextLayout::FormatRange> &more = {});

// One line of text laid out that way, never wrapped.
class Line {
public:
    Line() = default;
    Line(const QString &text, const QFont &font);

    qreal width() const;
    // Draws the line from `left` on the baseline at `baseline`, as QPainter::drawText does.
    void draw(QPainter &painter, qreal left, qreal baseline) const;

private:
    std::shared_ptr<QTextLayout> layout_;  // shared: the line is copied with what holds it
};

}  // namespace WholeEmoji
