#include "ui/emoji/emoji_highlighter.h"

#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>

#include "ui/emoji/emoji_font.h"
#include "utils/unshaped_text.h"

namespace {

// A paragraph this long is laid out anew on each key: where its text looks the same without
// the font's shaping (kerning and ligatures aside), it goes without, in half the time.
constexpr int kLongParagraph = 16'384;

// The most characters of cells of one format side by side that make one run: a run is one
// item of the paragraph's layout, and placing a character (as each picture is placed) reads
// its item from the start. Such runs take turns at a mark that changes nothing seen, as runs
// of the same format would be one.
constexpr int kLongestRun = 256;
constexpr int kRunTurn = QTextFormat::UserProperty + 1;

struct EmojiCellData : QTextBlockUserData {
    QList<std::pair<int, int>> cells;
    bool shaped = true;  // the cells' layout
};

// The ranges of one paragraph's formats, in order: a range meeting the one before with the
// same format joins it.
class FormatRanges {
public:
    void add(int start, int end, const QTextCharFormat &format) {
        if (end <= start) {
            return;
        }
        if (!ranges_.isEmpty() && ranges_.last().start + ranges_.last().length == start &&
            ranges_.last().format == format) {
            ranges_.last().length = end - ranges_.last().start;
            return;
        }
        ranges_.append({start, end - start, format});
    }
    QList<QTextLayout::FormatRange> take() { return std::move(ranges_); }

private:
    QList<QTextLayout::FormatRange> ranges_;
};

// Gives `block`'s layout the `ranges` (positions in the paragraph's text) and has it laid out
// anew, when they differ from its own. Text being composed through an input method sits in
// the layout (not in the text) with formats of its own, which stay: a range after it moves
// past it, and a range around it goes on after it. None takes it in, as a syntax highlighter
// would a range reaching it: a cell's format (transparent) would hide it.
void applyFormats(QTextDocument *document, const QTextBlock &block, const QList<QTextLayout::FormatRange> &ranges) {
    QTextLayout *layout = block.layout();
    const QList<QTextLayout::FormatRange> old = layout->formats();
    const int composedAt = layout->preeditAreaPosition();
    const int composed = int(layout->preeditAreaText().size());
    QList<QTextLayout::FormatRange> formats;
    if (composed > 0) {
        for (const QTextLayout::FormatRange &range : old) {
            if (range.start >= composedAt && range.start + range.length <= composedAt + composed) {
                formats.append(range);
            }
        }
        for (QTextLayout::FormatRange range : ranges) {
            const int end = range.start + range.length;
            if (range.start >= composedAt) {
                range.start += composed;
            } else if (end > composedAt) {
                formats.append({range.start, composedAt - range.start, range.format});
                range = {composedAt + composed, end - composedAt, range.format};
            }
            formats.append(range);
        }
    } else {
        formats = ranges;
    }
    if (formats == old) {
        return;
    }
    layout->setFormats(formats);
    document->markContentsDirty(block.position(), block.length());
}

QFont unshapedFont(QFont font) {
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

}  // namespace

EmojiHighlighter::EmojiHighlighter(QTextDocument *document) : QObject(document), document_(document) {
    connect(document, &QTextDocument::contentsChange, this, &EmojiHighlighter::highlightChanged);
    if (!document->isEmpty()) {
        highlightAll();
    }
}

void EmojiHighlighter::highlightChanged(int from, int charsRemoved, int charsAdded) {
    if (highlighting_) {
        return;
    }
    QTextBlock block = document_->findBlock(from);
    if (!block.isValid()) {
        return;
    }
    // Up to the end of the paragraph holding the change's end, and of the one after it when
    // text went (it may have joined the two).
    const QTextBlock last = document_->findBlock(from + charsAdded + (charsRemoved > 0 ? 1 : 0));
    const int end = last.isValid() ? last.position() + last.length() : document_->characterCount();
    const QScopedValueRollback guard(highlighting_, true);
    for (; block.isValid() && block.position() < end; block = block.next()) {
        highlight(block);
    }
}

void EmojiHighlighter::highlightAll() {
    const QScopedValueRollback guard(highlighting_, true);
    QTextCursor edit(document_);
    edit.beginEditBlock();  // one change for the layout to follow
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        highlight(block);
    }
    edit.endEditBlock();
}

QList<std::pair<int, int>> EmojiHighlighter::cellsOf(const QTextBlock &block) {
    const auto *data = dynamic_cast<const EmojiCellData *>(block.userData());
    return data ? data->cells : QList<std::pair<int, int>>();
}

EmojiHighlighter::Cells::Cells(const QFont &font) : font_(font), measure_(font) {}

EmojiHighlighter::Cell EmojiHighlighter::Cells::cell(const QString &emoji, int pixelSize) {
    if (const Cell *found = byEmoji_.object(emoji)) {
        return *found;
    }
    // The text's font alone (its glyphs for the emoji, or its missing-glyph box, drawn
    // transparent), spaced out to the colour emoji's width.
    const EmojiFont::AloneWidth bare = measure_.of(emoji);
    const qreal spacing = bare.spacingFor(EmojiFont::textAdvance(emoji, pixelSize));
    auto format = formatBySpacing_.find(spacing);
    if (format == formatBySpacing_.end()) {
        QTextCharFormat made;
        made.setFontStyleStrategy(QFont::StyleStrategy(font_.styleStrategy() | QFont::NoFontMerging));
        made.setForeground(Qt::transparent);
        made.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        made.setFontLetterSpacing(spacing);
        format = formatBySpacing_.insert(spacing, made);
    }
    const Cell made{*format, bare.advance};
    byEmoji_.insert(emoji, new Cell(made));
    return made;
}

EmojiHighlighter::Cells &EmojiHighlighter::cellsFor(const QFont &font, bool shaped) {
    // A cell depends on the font and the emoji alone: each conversation's composer, made anew,
    // finds the cells measured before (thousands of different emoji took a tenth of a second).
    static QHash<std::pair<QString, bool>, std::shared_ptr<Cells>> perFont;
    std::shared_ptr<Cells> &cells = perFont[{font.key(), shaped}];
    if (!cells) {
        cells = std::make_shared<Cells>(shaped ? font : unshapedFont(font));
    }
    return *cells;
}

EmojiHighlighter::Cells &EmojiHighlighter::cellsIn(const QTextBlock &block) {
    const auto *data = dynamic_cast<const EmojiCellData *>(block.userData());
    return data && !data->shaped ? *unshaped_ : *shaped_;
}

bool EmojiHighlighter::followFont() {
    const QFont font = document_->defaultFont();
    if (measured_ && font == font_) {
        return false;
    }
    measured_ = true;
    font_ = font;
    pixelSize_ = std::max(1, font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * 4 / 3));
    shaped_ = &cellsFor(font, true);
    unshaped_ = &cellsFor(font, false);
    unshapedText_ = QTextCharFormat();
    unshapedText_.setFontStyleStrategy(unshapedFont(font).styleStrategy());
    return true;
}

void EmojiHighlighter::followFontChange() {
    const bool wasMeasured = measured_;
    if (followFont() && wasMeasured) {
        highlightAll();
    }
}

qreal EmojiHighlighter::glyphWidth(const QTextBlock &block, const QString &emoji) {
    followFont();
    return cellsIn(block).cell(emoji, pixelSize_).glyphWidth;
}

void EmojiHighlighter::highlight(QTextBlock block) {
    followFont();
    const QString text = block.text();
    QList<std::pair<int, int>> cells = EmojiFont::emojiClusters(text);
    // Shaping the blank cells changes nothing seen, and doubles the time a paragraph of emoji
    // takes to lay out. But the layout shapes a cell after some scripts (taking it for theirs)
    // whatever its format asks: in a paragraph of text that needs shaping, cells are shaped,
    // and measured so.
    const bool shaped = !UnshapedText::looksTheSameOutside(text, cells);
    Cells &cellsHere = shaped ? *shaped_ : *unshaped_;
    const bool unshapedText = !shaped && text.size() >= kLongParagraph;
    FormatRanges ranges;
    const auto addText = [&](int start, int end) {
        if (unshapedText) {
            ranges.add(start, end, unshapedText_);
        }
    };
    // Cells of one format side by side (a pasted row of the same emoji) make one run.
    QTextCharFormat runFormat;
    QTextCharFormat runCell;  // the cells' format, without the run's turn
    QStringView lastEmoji;
    int runStart = 0;
    int runEnd = 0;
    for (const auto &[start, end] : cells) {
        const QStringView emoji = QStringView(text).sliced(start, end - start);
        const QTextCharFormat format =
            emoji == lastEmoji ? runCell : cellsHere.cell(emoji.toString(), pixelSize_).format;
        lastEmoji = emoji;
        const bool same = start == runEnd && format == runCell;
        // Pictographs joined past the longest emoji are one character, a line ending nowhere
        // inside it but where a run ends: each cell of such a chain is a run, for the chain to
        // wrap between its pictures as text would between emoji.
        const bool joined = same && start > 0 && text[start - 1] == QChar(0x200D);
        if (same && !joined && runEnd - runStart < kLongestRun) {
            runEnd = end;
            continue;
        }
        ranges.add(runStart, runEnd, runFormat);
        addText(runEnd, start);
        if (same) {
            runFormat.setProperty(kRunTurn, !runFormat.boolProperty(kRunTurn));
        } else {
            runFormat = format;
            runCell = format;
        }
        runStart = start;
        runEnd = end;
    }
    ranges.add(runStart, runEnd, runFormat);
    addText(runEnd, int(text.size()));
    applyFormats(document_, block, ranges.take());
    if (cells.isEmpty()) {
        if (block.userData() != nullptr) {
            block.setUserData(nullptr);
        }
        return;
    }
    auto *data = new EmojiCellData;
    data->cells = std::move(cells);
    data->cells.squeeze();  // kept as long as the paragraph
    data->shaped = shaped;
    block.setUserData(data);  // the block owns it
}
