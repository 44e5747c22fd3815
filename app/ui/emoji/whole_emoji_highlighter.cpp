/*
 * Sets each block's emoji ranges from WholeEmoji::formats, so Qt shapes those emoji in the colour
 * font alone.
 */
#include "ui/emoji/whole_emoji_highlighter.h"

#include "ui/emoji/whole_emoji.h"

void WholeEmojiHighlighter::highlightBlock(const QString &text) {
    for (const QTextLayout::FormatRange &range : WholeEmoji::formats(text)) {
        setFormat(range.start, range.length, range.format);
    }
}
