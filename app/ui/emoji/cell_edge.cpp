/*
 * Finds where emoji cells sit in a laid-out line. left takes the smallest left edge among the
 * shaped glyph runs of the range. The direction tests let callers on purely left-to-right lines
 * use the cursor position and skip glyph shaping.
 */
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
    // With no glyph runs, for example for length 0, the edge keeps its initial maximum and the
    // cursor position of `from` is used.
    return edge == std::numeric_limits<qreal>::max() ? line.cursorToX(from) : edge;
}

bool isLeftToRight(QStringView text, Qt::LayoutDirection direction) {
    return direction == Qt::LeftToRight || (direction == Qt::LayoutDirectionAuto && !text.isRightToLeft());
}

bool runsLeftToRight(QStringView text, const QTextLine &line) {
    // A line that reaches past the text is reported as not left to right.
    if (line.textStart() + line.textLength() > text.size()) {
        return false;
    }
    const QStringView shown = text.sliced(line.textStart(), line.textLength());
    return std::none_of(shown.begin(), shown.end(), [](QChar c) {
        switch (c.direction()) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirRLI:
                return true;
            default:
                return false;
        }
    });
}

}  // namespace CellEdge
