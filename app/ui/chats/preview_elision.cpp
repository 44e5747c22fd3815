#include "ui/chats/preview_elision.h"

#include <algorithm>

#include "ui/emoji/whole_emoji.h"

namespace PreviewElision {

namespace {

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

void elide(FormattedText &text, const QFont &font, qreal width) {
    const QString elided = WholeEmoji::elided(text.text, font, width);
    if (elided != text.text) {
        keep(text, int(std::max<qsizetype>(0, elided.size() - 1)));
    }
}

}  // namespace PreviewElision
