#pragma once

#include <QColor>
#include <QDeadlineTimer>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

#include "ui/conversation/formatting/message_markup.h"

class FormattedBlock;
class QPainter;

// A styled text ready for a QTextLayout: the shown text and its format ranges.
struct FormattedText {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    QList<std::pair<int, int>> links;      // [start, end) of each link in `text`
    QList<std::pair<int, int>> codeSpans;  // [start, end) of each inline code run

    // The link under a text position, if any.
    std::optional<QString> linkAt(int position) const;
};

struct FormattedTextStyle {
    QFont font;
    QColor color;
    QFont codeFont;         // inline code
    QColor codeColor;       // inline code text
    QColor codeBackground;  // inline code box
    QColor linkColor;
};

// One text segment's markup (MessageMarkup::inlineMatches) in a style, read straight from
// the text: bold at weight 600, italic, struck out, links in the link colour and
// underlined, inline code in the code font.
FormattedText formatMarkup(const QString &text, const FormattedTextStyle &style);

// The one-line preview of a message text for the conversation list: code markers gone,
// lines joined by one blank; bold, italic, strikethrough and links keep their look
// (links in the text colour unless the style gives one).
FormattedText buildFormattedPreview(const QString &text, const QFont &font, const QColor &color);

// A message body laid out for painting at one width: text segments wrap, code blocks
// keep their lines (a line wider than the block is clipped) under an optional language
// header, highlighted with the theme's style table. A long body is folded to its start
// with a "Show more" line under it (see MessageFold), unless `fold` is off.
//
// Blocks are laid out in pieces (see FormattedBlock). A view of a long unfolded text lays
// out only what it shows at once (`setWidth`, `layOutRange`) and the rest a little at a
// time (`layOutMore`); until then the rest counts at an estimated height.
class FormattedMessageLayout {
public:
    enum class Fold { longText, never };

    FormattedMessageLayout(const QString &text, const QColor &color, qreal fontSize, bool isDark,
                           Fold fold = Fold::longText);
    ~FormattedMessageLayout();

    // Lays out all of it for `width`; returns the height.
    qreal layout(qreal width);
    qreal height() const { return height_; }
    // The widest line at the last width (what the bubble needs at most).
    qreal naturalWidth() const { return naturalWidth_; }
    bool isEmpty() const { return blocks_.empty(); }

    // Laying out in parts. What was laid out at another width counts at an estimate until
    // it is laid out again.
    void setWidth(qreal width);
    // Lays out what lies in [top, bottom); true when anything was laid out.
    bool layOutRange(qreal top, qreal bottom);
    // Lays out what is left, in text order, until `deadline`; true once everything is.
    bool layOutMore(const QDeadlineTimer &deadline);
    bool isLaidOut() const;
    // A place in the text (a piece and how far below its top) that stays put while the
    // estimates above it turn into heights.
    struct Anchor {
        int block = 0;
        int piece = 0;
        qreal offset = 0;
    };
    Anchor anchorAt(qreal y) const;
    qreal yOf(const Anchor &anchor) const;

    // Paints what lies inside the painter's clip, or everything without one.
    void paint(QPainter &painter, const QPointF &origin) const;
    // The link at a point relative to the origin, if any.
    std::optional<QString> linkAt(const QPointF &point) const;
    // Whether the text was folded, and whether a point hits its "Show more" line.
    bool isFolded() const { return folded_; }
    bool showMoreAt(const QPointF &point) const;
    // The label, in the current language.
    static QString showMoreText();
    // How much of the text the layout shows (all of it unless folded).
    qsizetype shownLength() const { return shownLength_; }
    // The first link of the text, for the link preview.
    static std::optional<QString> firstLink(QStringView text);

    // The blocks, for tests: whether each is code, its language, its shown text and where
    // in it its pieces start (styling every block).
    struct BlockInfo {
        bool isCode = false;
        QString language;
        QString text;
        int pieces = 1;
        QList<int> pieceStarts;
    };
    QList<BlockInfo> blockInfo() const;

    // Code blocks scroll sideways when a line is wider than the block: the block at a
    // point relative to the origin, and how far it is and can be scrolled.
    std::optional<int> codeBlockAt(const QPointF &point) const;
    qreal codeScroll(int block) const;
    qreal codeScrollRange(int block) const;
    // Moves the block's lines by `dx` (positive: further right into the lines), within
    // its range; false when nothing moved.
    bool scrollCode(int block, qreal dx);

    static qreal codeFontSize(qreal fontSize);   // clamped to [11, 16]
    static qreal labelFontSize(qreal fontSize);  // clamped to [10, 13]

private:
    // Sets every block's and piece's place from the heights there are and the estimates.
    void place();
    // Where piece `piece` of `block` starts, from the top of the text.
    qreal pieceTop(int block, int piece) const;

    std::vector<std::unique_ptr<FormattedBlock>> blocks_;
    bool isDark_ = false;
    qreal fontSize_ = 16;
    qreal labelHeight_ = 0;  // a code block's language label
    qreal width_ = -1;
    qreal height_ = 0;
    qreal naturalWidth_ = 0;
    bool folded_ = false;
    qsizetype shownLength_ = 0;
    QString showMoreLabel_;
    QColor linkColor_;
    QRectF showMore_;
    std::pair<int, int> nextToLayOut_{0, 0};  // where `layOutMore` goes on
};
