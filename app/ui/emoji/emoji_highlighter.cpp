#include "ui/emoji/emoji_highlighter.h"

#include "ui/emoji/emoji_font.h"

EmojiHighlighter::EmojiHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {
    emoji_.setFontFamilies(EmojiFont::colourFirst(QFont()).families());
}

void EmojiHighlighter::highlightBlock(const QString &text) {
    for (const auto &[start, end] : EmojiFont::emojiSpans(text)) {
        setFormat(start, end - start, emoji_);
    }
}
