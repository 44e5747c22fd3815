/*
 * Turns a message text into styled blocks, lays them out at a width and paints them, and also
 * turns inline markup into styled text for bubbles and previews. The constructor splits the text
 * into segments, folding a long one, and makes one FormattedBlock for each code segment and each
 * non-blank text segment. Every block shares a style and a styling object, and the styling object
 * styles it when it is first laid out. layout, layOutRange and layOutMore lay out pieces at
 * width_, and after any change place() restacks every block from piece heights and estimates.
 * paint, the hit tests and the scroll methods then read the tops, heights and widths that place()
 * leaves.
 */
#include "ui/conversation/formatting/formatted_message.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLine>

#include <algorithm>

#include "localization/localizations.h"
#include "themes/bubble_colors.h"
#include "ui/conversation/formatting/code_highlighter.h"
#include "ui/conversation/formatting/formatted_block.h"
#include "ui/conversation/formatting/message_fold.h"
#include "utils/text_start.h"

namespace {

// The size is rounded and kept at 1 or more, so a tiny or zero size still gives a positive pixel
// size.
QFont monospace(qreal pixelSize) {
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    return font;
}

// The colour is taken by value, so the caller's colour keeps its alpha; alpha runs from 0 to 1.
QColor withAlpha(QColor color, qreal alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// A text beside a code block without the blank lines between them (the block keeps its
// own margin); a first line's indentation stays.
QString withoutBlankLinesAtCode(QStringView text, bool afterCode, bool beforeCode) {
    // After code, start moves past the last line break in the leading whitespace only. For "\n\n
    // x" it lands at 2, so "  x" keeps its indent.
    qsizetype start = 0;
    if (afterCode) {
        for (qsizetype i = 0; i < text.size() && text.at(i).isSpace(); ++i) {
            if (text.at(i) == u'\n') {
                start = i + 1;
            }
        }
    }
    qsizetype end = text.size();
    if (beforeCode) {
        // Before code, all trailing whitespace goes, spaces on the last line too. end never passes
        // start, so an all-blank text gives an empty string.
        while (end > start && text.at(end - 1).isSpace()) {
            --end;
        }
    }
    return text.sliced(start, end - start).toString();
}

// An empty text counts as blank as well.
bool isBlank(QStringView text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

// A text block's markup, read when the block is first laid out.
class MarkupStyling : public FormattedBlock::Styling {
public:
    explicit MarkupStyling(FormattedTextStyle style) : style_(std::move(style)) {}
    // The language argument is ignored: text blocks style only their markup.
    FormattedText style(const QString &source, const QString &) const override { return formatMarkup(source, style_); }

private:
    FormattedTextStyle style_;
};

// A code block's highlighting with the theme's style table, made when it is first laid out.
class CodeStyling : public FormattedBlock::Styling {
public:
    // Only a reference to the theme is held, so the theme must outlive every block that styles
    // through it.
    explicit CodeStyling(const CodeTheme &theme) : theme_(theme) {}
    FormattedText style(const QString &source, const QString &language) const override {
        FormattedText formatted;
        formatted.text = source;
        for (const CodeHighlighter::Token &token : CodeHighlighter::highlight(source, language)) {
            const CodeStyle *tokenStyle = theme_.find(token.className);
            // A token whose class has no entry in the theme gets no format range.
            if (!tokenStyle) {
                continue;
            }
            QTextCharFormat format;
            if (tokenStyle->color) {
                format.setForeground(*tokenStyle->color);
            }
            if (tokenStyle->background) {
                format.setBackground(*tokenStyle->background);
            }
            if (tokenStyle->bold) {
                format.setFontWeight(QFont::Bold);
            }
            if (tokenStyle->italic) {
                format.setFontItalic(true);
            }
            // The ranges use the highlighter's token offsets, so they index into source, which is
            // copied unchanged as the text.
            formatted.formats.append({token.start, token.length, format});
        }
        return formatted;
    }

private:
    const CodeTheme &theme_;
};

}  // namespace

// Links are half-open and the first one containing the position wins. With a link at (4, 10),
// positions 4 to 9 return text 4 to 9, and position 10 returns nothing.
std::optional<QString> FormattedText::linkAt(int position) const {
    for (const auto &[start, end] : links) {
        if (position >= start && position < end) {
            return text.mid(start, end - start);
        }
    }
    return std::nullopt;
}

namespace {

// Styled text built run by run: one format per style, shared by its ranges (a dense text
// has some hundred thousand).
class FormattedTextBuilder {
public:
    // The five formats are built once and copied into each range they style. The capacity is
    // reserved up front so appending rarely reallocates.
    FormattedTextBuilder(const FormattedTextStyle &style, qsizetype capacity) {
        bold_.setFontWeight(QFont::DemiBold);
        italic_.setFontItalic(true);
        strike_.setFontStrikeOut(true);
        link_.setForeground(style.linkColor);
        link_.setFontUnderline(true);
        // FontPropertiesAll makes the code font replace the family, size and the rest, rather than
        // only the properties set on it.
        code_.setFont(style.codeFont, QTextCharFormat::FontPropertiesAll);
        code_.setForeground(style.codeColor);
        out_.text.reserve(capacity);
    }

    void append(MessageMarkup::RunStyle runStyle, QStringView shown) {
        using MessageMarkup::RunStyle;
        // start is taken before appending, so the ranges count in shown text. With "ab" already
        // there, a link "url" gets the span (2, 5).
        const int start = int(out_.text.size());
        out_.text += shown;
        const int length = int(shown.size());
        // The text is appended in every case, but a plain or empty run adds no format, link or
        // code span.
        if (runStyle == RunStyle::plain || length == 0) {
            return;
        }
        const QTextCharFormat *format = nullptr;
        switch (runStyle) {
            case RunStyle::bold:
                format = &bold_;
                break;
            case RunStyle::italic:
                format = &italic_;
                break;
            case RunStyle::strike:
                format = &strike_;
                break;
            case RunStyle::link:
                format = &link_;
                out_.links.append({start, start + length});
                break;
            case RunStyle::code:
                format = &code_;
                out_.codeSpans.append({start, start + length});
                break;
            // This case is reached only in name, since plain runs return above; it keeps the
            // switch covering every enumerator.
            case RunStyle::plain:
                break;
        }
        if (format) {
            out_.formats.append({start, length, *format});
        }
    }

    // Moves the result out, so call it once, after the last append.
    FormattedText take() { return std::move(out_); }

private:
    QTextCharFormat bold_;
    QTextCharFormat italic_;
    QTextCharFormat strike_;
    QTextCharFormat link_;
    QTextCharFormat code_;
    FormattedText out_;
};

}  // namespace

// The matches are walked in order. The gap before each match goes in plain, then only the match's
// shown part goes in its style, and end jumps to match.end, so the markers are dropped. A match
// from 2 to 7 that shows 4 to 5 yields the text 0..2, then 4..5, then what follows 7.
FormattedText formatMarkup(const QString &text, const FormattedTextStyle &style) {
    using MessageMarkup::RunStyle;
    FormattedTextBuilder builder(style, text.size());
    const QStringView source(text);
    qsizetype end = 0;
    for (const MessageMarkup::InlineMatch &match : MessageMarkup::inlineMatches(text)) {
        // When a match starts at or before end, no plain gap is added.
        if (match.start > end) {
            builder.append(RunStyle::plain, source.sliced(end, match.start - end));
        }
        builder.append(match.style, source.sliced(match.shownStart, match.shownLength));
        end = match.end;
    }
    // The tail after the last match is added, and it may be empty.
    builder.append(RunStyle::plain, source.sliced(end));
    return builder.take();
}

// Inline code keeps the preview font's size and colour, with only the family switched to
// monospace.
FormattedText buildFormattedPreview(const QString &text, const QFont &font, const QColor &color) {
    FormattedTextStyle style;
    style.font = font;
    style.color = color;
    style.codeFont = font;
    style.codeFont.setFamily(QStringLiteral("monospace"));
    style.codeFont.setStyleHint(QFont::Monospace);
    style.codeColor = color;
    style.codeBackground = Qt::transparent;
    // An invalid colour falls back to a fixed blue for links.
    style.linkColor = color.isValid() ? color : QColor(0x21, 0x96, 0xF3);
    // One line shows a few hundred characters at most: the rest of a long text is never read.
    constexpr qsizetype kPreviewCharacters = 1000;
    // At most 1000 characters are considered, then passed through TextStart::cutAtOrBefore, and
    // only that prefix is formatted.
    const qsizetype length = TextStart::cutAtOrBefore(text, std::min(text.size(), kPreviewCharacters));
    FormattedText preview = formatMarkup(MessageMarkup::previewSource(text.left(length)), style);
    // The code formats stay; only the spans that would draw boxes are dropped.
    preview.codeSpans.clear();  // the preview draws no code boxes
    return preview;
}

// The code font is one pixel under the text, within 11 to 16: 16 gives 15, 20 gives 16 and 10
// gives 11.
qreal FormattedMessageLayout::codeFontSize(qreal fontSize) {
    return std::clamp(fontSize - 1, 11.0, 16.0);
}

// The label is three pixels under the text, within 10 to 13: 16 gives 13 and 12 gives 10.
qreal FormattedMessageLayout::labelFontSize(qreal fontSize) {
    return std::clamp(fontSize - 3, 10.0, 13.0);
}

FormattedMessageLayout::FormattedMessageLayout(const QString &text, const QColor &color, qreal fontSize, bool isDark,
                                               Fold fold)
    : isDark_(isDark), fontSize_(fontSize) {
    // Each emoji is drawn from the colour font's picture of it, in a text of emoji alone too:
    // the text font has some in black and white, and laid out by Qt a keycap or a joined
    // sequence falls apart in two pictures. The colour font is not the text's fallback either:
    // it has spaces and digits too, and would draw them.
    QFont base;
    base.setPixelSize(qRound(fontSize));
    FormattedTextStyle style;
    style.font = base;
    style.color = color;
    style.codeFont = monospace(codeFontSize(fontSize));
    style.codeColor = isDark ? QColor(0xE0, 0xE0, 0xE0) : QColor(0xD6, 0x33, 0x84);
    style.codeBackground = isDark ? withAlpha(Qt::white, 0.08) : withAlpha(Qt::black, 0.06);
    style.linkColor = bubbleColors(isDark).link;
    linkColor_ = style.linkColor;

    // Split first, then fold by whole segments: a code block the fold cuts stays one.
    // Unfolded, the segments are read in place: a text may hold tens of thousands of blocks.
    const MessageFold::Folded folded =
        fold == Fold::longText ? MessageFold::fold(text) : MessageFold::Folded{{}, false, false, text.size()};
    QList<MessageMarkup::SegmentView> segments;
    if (fold == Fold::longText) {
        for (const MessageMarkup::Segment &segment : folded.segments) {
            segments.append({segment.kind, segment.text, segment.language});
        }
    } else {
        // These views point into `text`, which lives only through the constructor. Each block
        // copies its text with toString before that ends.
        segments = MessageMarkup::parseSegmentViews(text);
    }
    folded_ = folded.folded;
    shownLength_ = folded.shownLength;
    if (folded_) {
        // The label is fetched only when there is a "Show more" line to draw.
        showMoreLabel_ = showMoreText();
    }
    const CodeTheme &theme = isDark ? CodeTheme::atomOneDark() : CodeTheme::github();
    FormattedBlock::Style textStyle = FormattedBlock::Style::of(base);
    textStyle.codeBackground = style.codeBackground;
    // Text blocks' code colour is the message colour. Inline code text gets style.codeColor
    // through MarkupStyling's formats instead.
    textStyle.codeColor = color;
    FormattedBlock::Style codeStyle = FormattedBlock::Style::of(style.codeFont);
    // The theme's root colours come first, with fixed fallbacks for each scheme.
    codeStyle.codeBackground =
        theme.rootBackground().value_or(isDark ? QColor(0x1A, 0x1A, 0x2E) : QColor(0xF6, 0xF8, 0xFA));
    codeStyle.codeColor = theme.rootColor().value_or(isDark ? QColor(0xAB, 0xB2, 0xBF) : QColor(0x24, 0x29, 0x2F));
    // One style and one styling object per kind are shared by every block of that kind.
    const auto sharedTextStyle = std::make_shared<const FormattedBlock::Style>(std::move(textStyle));
    const auto sharedCodeStyle = std::make_shared<const FormattedBlock::Style>(std::move(codeStyle));
    const auto markup = std::make_shared<const MarkupStyling>(style);
    const auto highlighting = std::make_shared<const CodeStyling>(theme);
    // The label height is measured once here and used by place() for every header.
    labelHeight_ = QFontMetricsF(monospace(labelFontSize(fontSize))).height();
    using Kind = MessageMarkup::Segment::Kind;
    for (qsizetype index = 0; index < segments.size(); ++index) {
        const MessageMarkup::SegmentView &segment = segments.at(index);
        // A code segment always becomes a block, even with empty code.
        if (segment.kind == Kind::code) {
            blocks_.push_back(std::make_unique<FormattedBlock>(true, segment.language.toString(),
                                                               segment.text.toString(), highlighting, sharedCodeStyle));
            continue;
        }
        // Blank lines around a code block take no room.
        if (isBlank(segment.text)) {
            continue;
        }
        // The neighbours are read from the segment list, so a text between two code blocks loses
        // blank lines at both ends. For example, "\n\nHello\n" there becomes "Hello".
        const bool afterCode = index > 0 && segments.at(index - 1).kind == Kind::code;
        const bool beforeCode = index + 1 < segments.size() && segments.at(index + 1).kind == Kind::code;
        blocks_.push_back(std::make_unique<FormattedBlock>(
            false, QString(), withoutBlankLinesAtCode(segment.text, afterCode, beforeCode), markup, sharedTextStyle));
    }
}

FormattedMessageLayout::~FormattedMessageLayout() = default;

qreal FormattedMessageLayout::layout(qreal width) {
    // When the width is unchanged and every piece is laid out, the cached height is returned
    // without work.
    if (qFuzzyCompare(width, width_) && isLaidOut()) {
        return height_;
    }
    setWidth(width);
    // setWidth has placed everything with estimates; with no deadline, layOutMore then lays out
    // every piece.
    layOutMore(QDeadlineTimer(QDeadlineTimer::Forever));
    return height_;
}

void FormattedMessageLayout::setWidth(qreal width) {
    // At the same width the progress of layOutMore is kept. A new width restarts it at the first
    // piece and re-places with estimates for that width.
    if (qFuzzyCompare(width, width_)) {
        return;
    }
    width_ = width;
    nextToLayOut_ = {0, 0};
    place();
}

bool FormattedMessageLayout::isLaidOut() const {
    for (const auto &block : blocks_) {
        // Each piece is checked against width_, so a piece laid out at another width counts as not
        // laid out.
        for (int piece = 0; piece < block->pieceCount(); ++piece) {
            if (!block->isPieceLaidOut(piece, width_)) {
                return false;
            }
        }
    }
    return true;
}

bool FormattedMessageLayout::layOutMore(const QDeadlineTimer &deadline) {
    const qreal codeSize = codeFontSize(fontSize_);
    bool changed = false;
    // These bind to nextToLayOut_ itself, so where the loop stops survives to the next call.
    auto &[block, piece] = nextToLayOut_;
    for (; block < int(blocks_.size()); ++block, piece = 0) {
        for (; piece < blocks_[block]->pieceCount(); ++piece) {
            // The deadline is checked only once some piece has changed, so each call makes
            // progress. The piece at the stop is laid out first next time.
            if (changed && deadline.hasExpired()) {
                place();
                return false;
            }
            // The call comes first, so every piece is laid out even once changed is already true.
            changed = blocks_[block]->layOutPiece(piece, width_, codeSize) || changed;
        }
    }
    // When the loop ends, nextToLayOut_ points past the last block, and later calls do nothing
    // until setWidth resets it.
    if (changed) {
        place();
    }
    return true;
}

bool FormattedMessageLayout::layOutRange(qreal top, qreal bottom) {
    const qreal codeSize = codeFontSize(fontSize_);
    bool any = false;
    // Laying out a piece turns its estimate into its height and moves what is below it:
    // look again until everything in the range is laid out.
    for (bool changed = true; changed;) {
        changed = false;
        for (int block = 0; block < int(blocks_.size()); ++block) {
            FormattedBlock &b = *blocks_[block];
            // Blocks are in top order, so the first one starting below the range ends the pass.
            if (b.top > bottom) {
                break;
            }
            if (b.top + b.height < top) {
                continue;
            }
            for (int piece = 0; piece < b.pieceCount(); ++piece) {
                const qreal pieceTop = this->pieceTop(block, piece);
                if (pieceTop > bottom) {
                    break;
                }
                // A piece overlapping the range is judged by its current height, which may still
                // be an estimate.
                if (pieceTop + b.pieceHeight(piece, width_, codeSize) >= top) {
                    const bool styled = b.isStyled();
                    changed = b.layOutPiece(piece, width_, codeSize) || changed;
                    // styled is read before the call, because the first layout styles the block
                    // and can change its pieces. The pass then stops this block, and the next pass
                    // sees the new pieces once place() has run.
                    if (!styled) {
                        break;  // its pieces have no place yet
                    }
                }
            }
        }
        if (changed) {
            place();
            any = true;
        }
    }
    return any;
}

void FormattedMessageLayout::place() {
    const qreal codeSize = codeFontSize(fontSize_);
    height_ = 0;
    naturalWidth_ = 0;
    for (auto &block : blocks_) {
        qreal y = 0;
        qreal widest = 0;
        for (int piece = 0; piece < block->pieceCount(); ++piece) {
            // Piece tops are relative to the block's lines, and each advance comes from the
            // piece's height or its estimate at width_.
            block->setPieceTop(piece, y);
            y += block->pieceAdvance(piece, width_, codeSize);
            widest = std::max(widest, block->pieceNaturalWidth(piece));
        }
        if (!block->isCode()) {
            block->top = height_;
            block->height = y;
            block->naturalWidth = widest;
        } else {
            // A code block adds a 1px border above and below, a header of the label plus 8 padding
            // plus a 1px line when it has a language, 12 padding above and below the lines, and a
            // 4px margin on each side. With a label of 15 and lines of 40 that is 2 + 24 + 24 + 40
            // = 90, taking 98 of height_.
            const qreal margin = 4;
            block->headerHeight = block->language().isEmpty() ? 0 : labelHeight_ + 8 + 1;
            block->top = height_ + margin;
            block->height = 2 + block->headerHeight + 24 + y;  // border, header, padding, lines
            // The lines' width plus padding and border, never wider than width_.
            block->naturalWidth = std::min(width_, widest + 24 + 2);
            block->codeWidth = widest;
            height_ += 2 * margin;
        }
        height_ += block->height;
        naturalWidth_ = std::max(naturalWidth_, block->naturalWidth);
    }
    // A message with a code block fills the bubble, as the block stretches to its width.
    for (const auto &block : blocks_) {
        if (block->isCode()) {
            naturalWidth_ = std::max(naturalWidth_, std::min(width_, naturalWidth_));
        }
    }
    if (folded_) {
        QFont font;
        font.setPixelSize(qRound(fontSize_));
        font.setWeight(QFont::DemiBold);
        const QFontMetricsF metrics(font);
        // The "Show more" line sits 6px under the content, as wide as its label in DemiBold, and
        // height_ grows to its bottom.
        showMore_ = QRectF(0, height_ + 6, metrics.horizontalAdvance(showMoreLabel_), metrics.height());
        height_ = showMore_.bottom();
        naturalWidth_ = std::max(naturalWidth_, showMore_.width());
    }
}

qreal FormattedMessageLayout::pieceTop(int block, int piece) const {
    const FormattedBlock &b = *blocks_[block];
    // Code lines begin under the 1px border, the header and the 12px top padding, matching where
    // paint draws them.
    const qreal linesTop = b.isCode() ? b.top + 1 + b.headerHeight + 12 : b.top;
    return linesTop + b.pieceTop(piece);
}

FormattedMessageLayout::Anchor FormattedMessageLayout::anchorAt(qreal y) const {
    if (blocks_.empty()) {
        return {};
    }
    // A y above the first piece anchors to piece (0, 0) with a negative offset. With piece tops 0,
    // 100 and 250, y = 180 gives piece 1 at offset 80.
    Anchor anchor{0, 0, y - pieceTop(0, 0)};
    for (int block = 0; block < int(blocks_.size()); ++block) {
        for (int piece = 0; piece < blocks_[block]->pieceCount(); ++piece) {
            const qreal top = pieceTop(block, piece);
            if (top > y) {
                return anchor;
            }
            anchor = {block, piece, y - top};
        }
    }
    return anchor;
}

qreal FormattedMessageLayout::yOf(const Anchor &anchor) const {
    // An anchor past the current blocks or pieces maps to 0.
    if (anchor.block >= int(blocks_.size()) || anchor.piece >= blocks_[anchor.block]->pieceCount()) {
        return 0;
    }
    return pieceTop(anchor.block, anchor.piece) + anchor.offset;
}

bool FormattedMessageLayout::showMoreAt(const QPointF &point) const {
    // The hit area reaches 4px beyond the label on every side.
    return folded_ && showMore_.adjusted(-4, -4, 4, 4).contains(point);
}

void FormattedMessageLayout::paint(QPainter &painter, const QPointF &origin) const {
    painter.save();
    // A long message is taller than the view: only the lines in sight are drawn.
    const QRectF sight = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
    for (const auto &block : blocks_) {
        const QPointF at = origin + QPointF(0, block->top);
        if (sight.isValid() && (at.y() + block->height < sight.top() || at.y() > sight.bottom())) {
            continue;
        }
        if (!block->isCode()) {
            block->paintText(painter, at, sight, width_);
            continue;
        }
        const FormattedBlock::Style &style = block->style();
        // The frame always spans width_, not the block's natural width.
        const QRectF frame(at.x(), at.y(), width_, block->height);
        QPainterPath clip;
        clip.addRoundedRect(frame, 8, 8);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(style.codeBackground);
        painter.drawPath(clip);
        painter.save();
        // Clipping to the rounded path lets the header fill follow the corners.
        painter.setClipPath(clip);
        qreal y = frame.top() + 1;
        if (!block->language().isEmpty()) {
            // The header stops 1px short, and that row gets the separator line.
            const QRectF header(frame.left(), y, frame.width(), block->headerHeight - 1);
            painter.fillRect(header, isDark_ ? QColor(0x16, 0x21, 0x3E) : QColor(0xEE, 0xF1, 0xF5));
            painter.fillRect(QRectF(frame.left(), header.bottom(), frame.width(), 1),
                             isDark_ ? withAlpha(Qt::white, 0.08) : withAlpha(Qt::black, 0.08));
            painter.setFont(monospace(labelFontSize(fontSize_)));
            painter.setPen(isDark_ ? QColor(0x86, 0x96, 0xA0) : QColor(0x6E, 0x77, 0x81));
            painter.drawText(header.adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             block->language().toLower());
            y += block->headerHeight;
        }
        painter.setPen(style.codeColor);
        // This is the same range that codeScrollRange gives, since the frame is width_ wide. With
        // codeWidth 500 at width 300 it is 500 + 24 − 298 = 226.
        const qreal range = std::max<qreal>(0, block->codeWidth + 24 - (frame.width() - 2));
        // scrollX is clamped here, since a width change can shrink the range below it.
        const qreal scrolled = std::clamp<qreal>(block->scrollX, 0, range);
        // IntersectClip keeps the rounded clip, and the lines stay inside the border and under the
        // header.
        painter.setClipRect(QRectF(frame.left() + 1, y, frame.width() - 2, frame.bottom() - y), Qt::IntersectClip);
        // Lines start after the 1px border and 12 padding, moved left by the scroll.
        block->paintCode(painter, QPointF(frame.left() + 13 - scrolled, y + 12), sight);
        if (range > 0) {
            // The scroll bar, in the bottom padding: where the view is along the lines.
            const qreal track = frame.width() - 2 - 16;
            // The thumb gets the visible share of the track, at least 24px. At width 300 with
            // codeWidth 500, the track is 282 and the thumb 282 × 298 / 524 ≈ 160.
            const qreal thumb = std::max<qreal>(24, track * (frame.width() - 2) / (block->codeWidth + 24));
            const QRectF bar(frame.left() + 9 + (track - thumb) * scrolled / range, frame.bottom() - 7, thumb, 4);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(style.codeColor, 0.35));
            painter.drawRoundedRect(bar, 2, 2);
        }
        // The restore drops the rounded clip, so the border is drawn over the edge, inset half a
        // pixel for a sharp 1px line.
        painter.restore();
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(isDark_ ? withAlpha(Qt::white, 0.08) : withAlpha(Qt::black, 0.08), 1));
        painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    if (folded_) {
        QFont font;
        font.setPixelSize(qRound(fontSize_));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(linkColor_);
        painter.drawText(showMore_.translated(origin), Qt::AlignLeft | Qt::AlignVCenter, showMoreLabel_);
    }
    painter.restore();
}

std::optional<QString> FormattedMessageLayout::linkAt(const QPointF &point) const {
    for (const auto &block : blocks_) {
        // Code blocks never report links, and the gaps between blocks hit none.
        if (block->isCode() || point.y() < block->top || point.y() >= block->top + block->height) {
            continue;
        }
        // The point is made relative to the block's top. Blocks do not overlap, so the first hit
        // answers.
        return block->linkAt(point - QPointF(0, block->top));
    }
    return std::nullopt;
}

std::optional<int> FormattedMessageLayout::codeBlockAt(const QPointF &point) const {
    for (int i = 0; i < int(blocks_.size()); ++i) {
        const FormattedBlock &block = *blocks_[i];
        // The index counts all blocks, text ones too. The 4px margins around a code block do not
        // hit it.
        if (block.isCode() && point.y() >= block.top && point.y() < block.top + block.height && point.x() >= 0 &&
            point.x() < width_) {
            return i;
        }
    }
    return std::nullopt;
}

qreal FormattedMessageLayout::codeScrollRange(int block) const {
    // Out-of-range indices and text blocks cannot scroll.
    if (block < 0 || block >= int(blocks_.size()) || !blocks_[block]->isCode()) {
        return 0;
    }
    return std::max<qreal>(0, blocks_[block]->codeWidth + 24 - (width_ - 2));
}

qreal FormattedMessageLayout::codeScroll(int block) const {
    // The stored scroll is clamped to the range at the current width.
    return block >= 0 && block < int(blocks_.size())
               ? std::clamp<qreal>(blocks_[block]->scrollX, 0, codeScrollRange(block))
               : 0;
}

bool FormattedMessageLayout::scrollCode(int block, qreal dx) {
    const qreal before = codeScroll(block);
    const qreal after = std::clamp<qreal>(before + dx, 0, codeScrollRange(block));
    // Both sides get 1 added because qFuzzyCompare fails when a value is 0. An invalid block gives
    // 0 and 0 here, so blocks_ is never indexed with it.
    if (qFuzzyCompare(before + 1, after + 1)) {
        return false;
    }
    blocks_[block]->scrollX = after;
    return true;
}

QString FormattedMessageLayout::showMoreText() {
    // The lookup runs on each call, so it follows the current language.
    return tr(QStringLiteral("showMore"));
}

QList<FormattedMessageLayout::BlockInfo> FormattedMessageLayout::blockInfo() const {
    QList<BlockInfo> out;
    for (const auto &block : blocks_) {
        out.append(
            {block->isCode(), block->language(), block->formatted().text, block->pieceCount(), block->pieceStarts()});
    }
    return out;
}

std::optional<QString> FormattedMessageLayout::firstLink(QStringView text) {
    // The whole text is matched, markup included, and the first match is returned in full.
    const QRegularExpressionMatch match = MessageMarkup::urlPattern().match(text);
    return match.hasMatch() ? std::optional<QString>(match.captured()) : std::nullopt;
}
