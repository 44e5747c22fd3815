#include "ui/emoji/cell_edge.h"

#include <QGlyphRun>
#include <QTextLine>

#include <algorithm>
#include <limits>

namespace CellEdge {

qreal left(const QTextLine &line, int from, int length) {
    qreal edge = std::numeric_limits<qreal>::max();
    for (const QGlyphRun &run : line.glyphRuns(from, length)) {
        edge = std::min(edge, run.boundingRect().left());
    }
    return edge == std::numeric_limits<qreal>::max() ? line.cursorToX(from) : edge;
}

}  // namespace CellEdge
