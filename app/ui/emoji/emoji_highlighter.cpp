#include "ui/emoji/emoji_highlighter.h"

#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

#include "ui/emoji/emoji_font.h"

namespace {

struct EmojiCellData : QTextBlockUserData {
    QList<std::pair<int, int>> cells;
};

// A text from outside may hold any number of different sequences.
constexpr qsizetype kMostCellFormats = 4096;

}  // namespace

EmojiHighlighter::EmojiHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {}

QList<std::pair<int, int>> EmojiHighlighter::cellsOf(const QTextBlock &block) {
    const auto *data = dynamic_cast<const EmojiCellData *>(block.userData());
    return data ? data->cells : QList<std::pair<int, int>>();
}

void EmojiHighlighter::followFont() {
    const QFont font = document()->defaultFont();
    if (measured_ && font == font_) {
        return;
    }
    measured_ = true;
    font_ = font;
    pixelSize_ = std::max(1, font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 4 / 3));
    cells_.clear();
}

qreal EmojiHighlighter::glyphWidth(const QString &emoji) {
    followFont();
    return cell(emoji).glyphWidth;
}

const EmojiHighlighter::Cell &EmojiHighlighter::cell(const QString &emoji) {
    if (const auto found = cells_.constFind(emoji); found != cells_.cend()) {
        return *found;
    }
    if (cells_.size() >= kMostCellFormats) {
        cells_.clear();
    }
    // The text's font alone (its glyphs for the emoji, or its missing-glyph box, drawn
    // transparent), spaced out to the colour emoji's width. The layout adds the spacing once
    // per glyph cluster: measured, not assumed.
    QFont probe = font_;
    probe.setStyleStrategy(QFont::NoFontMerging);
    probe.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    const qreal bare = QFontMetricsF(probe).horizontalAdvance(emoji);
    probe.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    const qreal times = std::round(QFontMetricsF(probe).horizontalAdvance(emoji) - bare);
    QTextCharFormat format;
    format.setFontStyleStrategy(QFont::NoFontMerging);
    format.setForeground(Qt::transparent);
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(times >= 1 ? (EmojiFont::textAdvance(emoji, pixelSize_) - bare) / times : 0);
    return *cells_.insert(emoji, {format, bare});
}

void EmojiHighlighter::highlightBlock(const QString &text) {
    followFont();
    QList<std::pair<int, int>> cells = EmojiFont::emojiClusters(text);
    // The same emoji side by side (over and over in a pasted row of them) make one run.
    QTextCharFormat runFormat;
    QStringView runEmoji;
    int runStart = 0;
    int runEnd = 0;
    for (const auto &[start, end] : cells) {
        const QStringView emoji = QStringView(text).sliced(start, end - start);
        if (start == runEnd && emoji == runEmoji) {
            runEnd = end;
            continue;
        }
        if (runEnd > runStart) {
            setFormat(runStart, runEnd - runStart, runFormat);
        }
        runFormat = cell(emoji.toString()).format;
        runEmoji = emoji;
        runStart = start;
        runEnd = end;
    }
    if (runEnd > runStart) {
        setFormat(runStart, runEnd - runStart, runFormat);
    }
    if (cells.isEmpty()) {
        if (currentBlockUserData() != nullptr) {
            setCurrentBlockUserData(nullptr);
        }
        return;
    }
    auto *data = new EmojiCellData;
    data->cells = std::move(cells);
    setCurrentBlockUserData(data);  // the block owns it
}
