#pragma once

#include <QStringView>
#include <Qt>

class QTextLine;

// Where a run of characters (an emoji's cell) is drawn in a laid-out line. In a right-to-left
// run `cursorToX` of the run's start is its right edge, and beside a run of the other
// direction the edges of its neighbours are ambiguous: the shaped glyphs tell.
namespace CellEdge {

// The left edge of [from, from + length) in `line`, in the layout's coordinates.
qreal left(const QTextLine &line, int from, int length);

// Whether a paragraph of `text` laid out in `direction` runs left to right.
bool isLeftToRight(QStringView text, Qt::LayoutDirection direction);
// Whether `line` of a left-to-right paragraph of `text` runs left to right throughout: no
// character of the other direction in it. There a cell's start is its left edge, found without
// the glyphs (which cost the length of the cluster they are in: a chain of thousands of
// joined emoji is one cluster to Qt).
bool runsLeftToRight(QStringView text, const QTextLine &line);

}  // namespace CellEdge
