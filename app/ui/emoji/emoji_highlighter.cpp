#include "ui/emoji/emoji_highlighter.h"

#include <QTextBlock>
#include <QTextDocument>

#include <memory>

#include "ui/emoji/emoji_font.h"

namespace {

struct EmojiCellData : QTextBlockUserData {
    QList<std::pair<int, int>> cells;
};

}  // namespace

EmojiHighlighter::EmojiHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {}

QList<std::pair<int, int>> EmojiHighlighter::cellsOf(const QTextBlock &block) {
    const auto *data = dynamic_cast<const EmojiCellData *>(block.userData());
    return data ? data->cells : QList<std::pair<int, int>>();
}

EmojiHighlighter::Cells &EmojiHighlighter::cellsFor(const QFont &font) {
    // A cell depends on the font and the emoji alone: each conversation's composer, made anew,
    // finds the cells measured before (thousands of different emoji took a tenth of a second).
    static QHash<QString, std::shared_ptr<Cells>> perFont;
    std::shared_ptr<Cells> &cells = perFont[font.key()];
    if (!cells) {
        cells = std::make_shared<Cells>(EmojiFont::kAdvancesKept);
    }
    return *cells;
}

bool EmojiHighlighter::followFont() {
    const QFont font = document()->defaultFont();
    if (measured_ && font == font_) {
        return false;
    }
    measured_ = true;
    font_ = font;
    pixelSize_ = std::max(1, font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 4 / 3));
    cells_ = &cellsFor(font);
    return true;
}

void EmojiHighlighter::followFontChange() {
    const bool wasMeasured = measured_;
    if (followFont() && wasMeasured) {
        rehighlight();
    }
}

qreal EmojiHighlighter::glyphWidth(const QString &emoji) {
    followFont();
    return cell(emoji).glyphWidth;
}

EmojiHighlighter::Cell EmojiHighlighter::cell(const QString &emoji) {
    if (const Cell *found = cells_->object(emoji)) {
        return *found;
    }
    // The text's font alone (its glyphs for the emoji, or its missing-glyph box, drawn
    // transparent), spaced out to the colour emoji's width.
    const EmojiFont::AloneWidth bare = EmojiFont::aloneWidth(font_, emoji);
    QTextCharFormat format;
    format.setFontStyleStrategy(QFont::NoFontMerging);
    format.setForeground(Qt::transparent);
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(bare.spacingFor(EmojiFont::textAdvance(emoji, pixelSize_)));
    const Cell made{format, bare.advance};
    cells_->insert(emoji, new Cell(made));
    return made;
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
