#pragma once

class QTextLine;

// Where a run of characters (an emoji's cell) is drawn in a laid-out line. In a right-to-left
// run `cursorToX` of the run's start is its right edge, and beside a run of the other
// direction the edges of its neighbours are ambiguous: the shaped glyphs tell.
namespace CellEdge {

// The left edge of [from, from + length) in `line`, in the layout's coordinates.
qreal left(const QTextLine &line, int from, int length);

}  // namespace CellEdge
