#include "ui/chats/preview_elision.h"

#include <algorithm>

#include "ui/emoji/emoji_font.h"

namespace PreviewElision {

namespace {

// Where the text surely runs past `width`: at the first emoji past as many as fit.
qsizetype surelyPast(const QString &text, qreal width, qreal narrowestEmoji) {
    const QList<std::pair<int, int>> emoji = EmojiFont::emojiClusters(text);
    const qsizetype fitting = qsizetype(width / std::max<qreal>(narrowestEmoji, 1)) + 1;
    return emoji.size() > fitting ? emoji[fitting].first : text.size();
}

// Keeps the first `kept` characters and their formats, and ends them in an ellipsis.
void keep(FormattedText &text, int kept) {
    text.text = text.text.left(kept) + QChar(0x2026);
    QList<QTextLayout::FormatRange> formats;
    for (QTextLayout::FormatRange range : text.formats) {
        if (range.start >= kept) {
            continue;
        }
        range.length = std::min(range.length, kept - range.start);
        formats.append(range);
    }
    text.formats = formats;
}

}  // namespace

void elide(FormattedText &text, const QFontMetricsF &metrics, qreal width, qreal narrowestEmoji) {
    const qsizetype measured = surelyPast(text.text, width, narrowestEmoji);
    if (measured == text.text.size() && metrics.horizontalAdvance(text.text) <= width) {
        return;
    }
    // The start that may show, an ellipsis after it where the rest is left out: Qt cuts it
    // where it must, ending it in an ellipsis of its own.
    QString shown = text.text.left(measured);
    if (measured < text.text.size()) {
        shown += QChar(0x2026);
    }
    const QString elided = metrics.elidedText(shown, Qt::ElideRight, width);
    keep(text, int(std::max<qsizetype>(0, elided.size() - 1)));
}

}  // namespace PreviewElision
