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

#include "ui/conversation/formatting/formatted_message.h"
#include "ui/emoji/emoji_cells.h"

class QPainter;

// One block of a formatted message, text or code, laid out in pieces of a few thousand
// characters: Qt's cost to lay out a paragraph grows faster than its length where it holds
// long words or many formats, and pieces can be laid out a few at a time.
//
// A block is styled (markup read, code highlighted) and cut into pieces when it is first
// laid out: a text of many thousand small blocks opens at the cost of what is in sight.
// Until then it counts as one piece at an estimated height.
//
// Text pieces are cut at a line end where there is one, a long paragraph at a space or
// between characters; such a piece goes on in the line where the one before it ends, so
// the paragraph wraps as if it were laid out whole. Code pieces are cut at line ends only,
// a line longer than a piece broken as the full-text viewer breaks it. A code block's lines
// never wrap, so its pieces' heights do not depend on the width.
class FormattedBlock {
public:
    static constexpr int kPieceCharacters = 4096;

    struct Style {
        QFont font;
        QColor codeBackground;  // inline code boxes (text) or the block (code)
        QColor codeColor;
        // The font's metrics, taken once for all blocks in it: a text may hold thousands.
        qreal height = 0;
        qreal leading = 0;
        qreal averageCharacterWidth = 0;  // for the height of text not laid out yet

        static Style of(const QFont &font);
    };

    // How a block's text becomes styled text: markup for text, highlighting for code.
    class Styling {
    public:
        virtual ~Styling() = default;
        virtual FormattedText style(const QString &source, const QString &language) const = 0;
    };

    FormattedBlock(bool isCode, QString language, QString source, std::shared_ptr<const Styling> styling,
                   std::shared_ptr<const Style> style);
    ~FormattedBlock();

    bool isCode() const { return isCode_; }
    const QString &language() const { return language_; }
    // Styles the block first if it is not yet.
    const FormattedText &formatted() const;
    const Style &style() const { return *style_; }
    bool isStyled() const { return styled_; }
    // One until the block is styled.
    int pieceCount() const { return styled_ ? int(pieces_.size()) : 1; }

    // Where each piece starts in the styled text (styling the block first).
    QList<int> pieceStarts() const;

    // Lays out piece `index` for `width` (text) unless it already is; true when it was laid out now.
    bool layOutPiece(int index, qreal width, qreal codeFontSize);
    bool isPieceLaidOut(int index, qreal width) const;
    // The piece's height at `width`: its own once laid out for it, else an estimate.
    qreal pieceHeight(int index, qreal width, qreal codeFontSize) const;
    // How far below the piece's top the next one starts: its height, less the line it shares
    // with the next piece where that one goes on in it.
    qreal pieceAdvance(int index, qreal width, qreal codeFontSize) const;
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
    void styleNow() const;
    void cutIntoPieces() const;
    // Where piece `index`'s first line starts at `width`: where the piece before it ends,
    // when it goes on in that line and that piece is laid out for the width.
    qreal continuationAt(int index, qreal width) const;
    void layOutText(Piece &piece, qreal width, qreal indent) const;

    bool isCode_ = false;
    QString language_;
    std::shared_ptr<const Styling> styling_;
    std::shared_ptr<const Style> style_;
    int sourceLineBreaks_ = 0;
    qsizetype sourceLength_ = 0;
    qreal unstyledTop_ = 0;
    mutable QString source_;  // until styled
    mutable bool styled_ = false;
    mutable FormattedText formatted_;
    mutable std::vector<std::unique_ptr<Piece>> pieces_;
};
