#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

#include "ui/conversation/formatting/emoji_cells.h"
#include "ui/conversation/formatting/formatted_message.h"

class QPainter;

// One block of a formatted message, text or code, laid out in pieces of a few thousand
// characters: Qt's cost to lay out a paragraph grows faster than its length where it holds
// long words or many formats, and pieces can be laid out a few at a time.
//
// Text pieces are cut at a line end where there is one (a long paragraph at a space or
// between characters, which shows as an early line end); code pieces at line ends only,
// a line longer than a piece broken as the full-text viewer breaks it. A code block's
// lines never wrap, so its pieces' heights do not depend on the width.
class FormattedBlock {
public:
    static constexpr int kPieceCharacters = 4096;

    struct Style {
        QFont font;
        QColor codeBackground;  // inline code boxes (text) or the block (code)
        QColor codeColor;
        bool emojiAsCells = true;  // else the font draws them (a message of emoji alone)
        // The font's metrics, taken once for all blocks in it: a text may hold thousands.
        qreal height = 0;
        qreal leading = 0;
        qreal averageCharacterWidth = 0;  // for the height of text not laid out yet

        static Style of(const QFont &font);
    };

    FormattedBlock(bool isCode, QString language, FormattedText formatted, Style style);
    ~FormattedBlock();

    bool isCode() const { return isCode_; }
    const QString &language() const { return language_; }
    const FormattedText &formatted() const { return formatted_; }
    const Style &style() const { return style_; }
    int pieceCount() const { return int(pieces_.size()); }

    // Lays out piece `index` for `width` (text) unless it already is; true when it was laid out now.
    bool layOutPiece(int index, qreal width, qreal codeFontSize);
    bool isPieceLaidOut(int index, qreal width) const;
    // The piece's height at `width`: its own once laid out for it, else an estimate.
    qreal pieceHeight(int index, qreal width, qreal codeFontSize) const;
    qreal pieceNaturalWidth(int index) const;
    // Where piece `index` starts below the block's first line (set by the owner's placing).
    qreal pieceTop(int index) const;
    void setPieceTop(int index, qreal top);

    // Paints the pieces inside `sight` (all when invalid) laid out for `width`; `origin` is
    // the first line's top left.
    void paintText(QPainter &painter, const QPointF &origin, const QRectF &sight, qreal width) const;
    void paintCode(QPainter &painter, const QPointF &origin, const QRectF &sight) const;
    // The link under a point relative to the first line's top left.
    std::optional<QString> linkAt(const QPointF &point) const;

    // Placement by the owner.
    qreal top = 0;
    qreal height = 0;
    qreal headerHeight = 0;
    qreal naturalWidth = 0;
    qreal codeWidth = 0;  // the widest code line laid out so far
    qreal scrollX = 0;    // how far the code lines are scrolled sideways

private:
    struct Piece;
    void cutIntoPieces();

    bool isCode_ = false;
    QString language_;
    FormattedText formatted_;
    Style style_;
    std::vector<std::unique_ptr<Piece>> pieces_;
};
