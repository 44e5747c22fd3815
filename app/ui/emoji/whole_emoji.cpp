#include "ui/emoji/whole_emoji.h"

#include <QPainter>
#include <QTextLine>

#include "ui/emoji/emoji_font.h"

namespace WholeEmoji {

QList<QTextLayout::FormatRange> formats(QStringView text) {
    QList<QTextLayout::FormatRange> ranges;
    const QList<std::pair<int, int>> clusters = EmojiFont::emojiClusters(text);
    if (clusters.isEmpty()) {
        return ranges;
    }
    QTextCharFormat alone;
    alone.setFontFamilies({EmojiFont::family()});
    alone.setFontStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoFontMerging));
    // The colour font has one weight and no italic: a bold or italic run does not skew it.
    alone.setFontWeight(QFont::Normal);
    alone.setFontItalic(false);
    for (const auto &[start, end] : clusters) {
        if (!EmojiFont::hasAllOf(text.sliced(start, end - start).toString())) {
            continue;  // the font for what the colour font lacks is found as for any text
        }
        if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == start) {
            ranges.last().length += end - start;  // emoji side by side share one range
        } else {
            ranges.append({start, end - start, alone});
        }
    }
    return ranges;
}

std::shared_ptr<QTextLayout> oneLine(const QString &text, const QFont &font,
                                     const QList<QTextLayout::FormatRange> &more) {
    auto layout = std::make_shared<QTextLayout>(text, font);
    layout->setFormats(more + formats(text));  // the emoji's last: they win where ranges meet
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(1e6);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

Line::Line(const QString &text, const QFont &font) : layout_(oneLine(text, font)) {}

qreal Line::width() const {
    return layout_ && layout_->lineCount() > 0 ? layout_->lineAt(0).naturalTextWidth() : 0;
}

void Line::draw(QPainter &painter, qreal left, qreal baseline) const {
    if (!layout_ || layout_->lineCount() == 0) {
        return;
    }
    // A right-to-left line is laid out against the right of its (very wide) width.
    const QTextLine line = layout_->lineAt(0);
    layout_->draw(&painter, QPointF(left - line.naturalTextRect().left(), baseline - line.ascent()));
}

}  // namespace WholeEmoji
