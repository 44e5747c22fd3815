#pragma once

#include <QCache>
#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTextCharFormat>

#include <utility>

#include "ui/emoji/emoji_font.h"

class QTextBlock;
class QTextDocument;

// Shows each emoji of an editable document as a blank cell of the text's own font, exactly
// as wide as the colour emoji, for the field to paint the emoji's picture over (see
// cellsOf). The colour font never lays out the text: its glyphs are bitmaps decoded anew
// each time a layout meets one, and a pasted text of some thousand emoji held the window
// for seconds. Only the look changes: the characters (caret, selection, deletion, input
// methods), the undo history and the document's change signals stay as they are. In a
// paragraph whose text looks the same without shaping (UnshapedText) the cells go without
// it, and so does the whole paragraph when long: elsewhere the layout shapes a cell as the
// script before it, and measures it so.
// It gives each changed paragraph's layout its formats as ranges, as a syntax highlighter
// would without one: that keeps a format for each character of the longest paragraph it
// ever met (16 bytes a character) for as long as it lives.
class EmojiHighlighter : public QObject {
    Q_OBJECT
public:
    // Highlights `document` from now on; the document owns it.
    explicit EmojiHighlighter(QTextDocument *document);

    // The [start, end) of each emoji of `block` (block positions, in order), as highlighted.
    static QList<std::pair<int, int>> cellsOf(const QTextBlock &block);
    // The pixel size of the document's font, which the cells are measured for.
    int pixelSize() const { return pixelSize_; }
    // The width of the text font's own glyphs (or missing-glyph boxes) for `emoji` in `block`,
    // which a cell draws transparent; a few are wider than the colour emoji, and stick out of
    // the cell.
    qreal glyphWidth(const QTextBlock &block, const QString &emoji);
    // Measures the cells anew for the document's font, when it changed since they were
    // measured: the cells of every paragraph, not only of those highlighted next.
    void followFontChange();

private:
    // The paragraphs a change of the document's text touched.
    void highlightChanged(int from, int charsRemoved, int charsAdded);
    void highlightAll();
    void highlight(QTextBlock block);
    // Whether the document's font changed since the cells were measured (they are forgotten).
    bool followFont();
    struct Cell {
        QTextCharFormat format;
        qreal glyphWidth = 0;
    };
    // The cells of one font, laid out with or without shaping. A text from outside may hold
    // any number of different sequences: the least recently used go first. Cells of the same
    // width share one format, so that the layout takes a row of them for one run.
    class Cells {
    public:
        explicit Cells(const QFont &font);
        Cell cell(const QString &emoji, int pixelSize);

    private:
        QFont font_;
        EmojiFont::AloneMeasure measure_;
        QCache<QString, Cell> byEmoji_{EmojiFont::kAdvancesKept};
        QHash<qreal, QTextCharFormat> formatBySpacing_;
    };
    // Shared by the documents with the same font.
    static Cells &cellsFor(const QFont &font, bool shaped);
    Cells &cellsIn(const QTextBlock &block);

    QTextDocument *document_;
    bool highlighting_ = false;  // the formats it sets change the document too
    bool measured_ = false;
    QFont font_;  // the document's font the cells were measured with
    int pixelSize_ = 16;
    Cells *shaped_ = nullptr;
    Cells *unshaped_ = nullptr;
    QTextCharFormat unshapedText_;  // for a long paragraph laid out without shaping
};
