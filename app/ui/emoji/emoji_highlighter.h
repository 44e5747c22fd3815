#pragma once

#include <QCache>
#include <QFont>
#include <QList>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <utility>

#include "ui/emoji/emoji_font.h"

class QTextBlock;

// Shows each emoji of an editable document as a blank cell of the text's own font, exactly
// as wide as the colour emoji, for the field to paint the emoji's picture over (see
// cellsOf). The colour font never lays out the text: its glyphs are bitmaps decoded anew
// each time a layout meets one, and a pasted text of some thousand emoji held the window
// for seconds. Only the look changes: the characters (caret, selection, deletion, input
// methods), the undo history and the document's change signals stay as they are.
class EmojiHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit EmojiHighlighter(QTextDocument *document);

    // The [start, end) of each emoji of `block` (block positions, in order), as highlighted.
    static QList<std::pair<int, int>> cellsOf(const QTextBlock &block);
    // The pixel size of the document's font, which the cells are measured for.
    int pixelSize() const { return pixelSize_; }
    // The width of the text font's own glyphs (or missing-glyph boxes) for `emoji`, which a
    // cell draws transparent; a few are wider than the colour emoji, and stick out of the cell.
    qreal glyphWidth(const QString &emoji);
    // Measures the cells anew for the document's font, when it changed since they were
    // measured: the cells of every paragraph, not only of those highlighted next.
    void followFontChange();

protected:
    void highlightBlock(const QString &text) override;

private:
    // Whether the document's font changed since the cells were measured (they are forgotten).
    bool followFont();
    struct Cell {
        QTextCharFormat format;
        qreal glyphWidth = 0;
    };
    Cell cell(const QString &emoji);

    bool measured_ = false;
    QFont font_;  // the document's font the cells were measured with
    int pixelSize_ = 16;
    // Per emoji, for the document's font. A text from outside may hold any number of different
    // sequences: the least recently used go first. Shared by the documents with the same font
    // (see cellsFor).
    using Cells = QCache<QString, Cell>;
    static Cells &cellsFor(const QFont &font);
    Cells *cells_ = nullptr;
};
