#include "ui/chats/composer_text_field.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

#include "ui/chats/composer_document_layout.h"
#include "ui/chats/sliced_insertion.h"
#include "ui/emoji/cell_edge.h"
#include "ui/emoji/emoji_font.h"
#include "ui/emoji/emoji_highlighter.h"

namespace {

// Longer than the field's lines hold at any width: such a text brings the scroll bar.
constexpr qsizetype kFillsTheField = 4096;

}  // namespace

ComposerTextField::ComposerTextField(std::function<void(const QList<PickedFile> &)> onFiles, QWidget *parent)
    : QPlainTextEdit(parent), onFiles_(std::move(onFiles)) {
    auto *text = new QTextDocument(this);
    text->setDocumentLayout(new ComposerDocumentLayout(
        text, [this] { return lineWrapMode() == QPlainTextEdit::WidgetWidth ? qreal(viewport()->width()) : 0; }));
    setDocument(text);
    emoji_ = new EmojiHighlighter(document());
    slices_ = new SlicedInsertion(
        this, [this](const std::function<void()> &edit) { editHoldingScrollBar(insertingLength_, edit); });
}

QString ComposerTextField::text() {
    finishInserting();
    return document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
}

void ComposerTextField::finishInserting() {
    slices_->finish();
}

void ComposerTextField::clearText() {
    slices_->drop();
    clear();
}

bool ComposerTextField::event(QEvent *event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
            finishInserting();  // the keys edit the whole text
            break;
        default:
            break;
    }
    return QPlainTextEdit::event(event);
}

void ComposerTextField::focusOutEvent(QFocusEvent *event) {
    QPlainTextEdit::focusOutEvent(event);
    letGoOfLongLayouts();  // no caret blinks here now
}

void ComposerTextField::hideEvent(QHideEvent *event) {
    QPlainTextEdit::hideEvent(event);
    letGoOfLongLayouts();
}

void ComposerTextField::letGoOfLongLayouts() {
    static_cast<ComposerDocumentLayout *>(document()->documentLayout())->letGoOfLongLayouts();
}

int ComposerTextField::linesHeight(int most, int leastLineHeight) const {
    const QAbstractTextDocumentLayout *layout = document()->documentLayout();
    int lines = 0;
    int height = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && lines < most; block = block.next()) {
        (void)layout->blockBoundingRect(block);  // lays it out, when not yet
        const QTextLayout *laid = block.layout();
        for (int i = 0; i < laid->lineCount() && lines < most; ++i, ++lines) {
            height += std::max(leastLineHeight, qCeil(laid->lineAt(i).height()));
        }
    }
    return height;
}

void ComposerTextField::changeEvent(QEvent *event) {
    QPlainTextEdit::changeEvent(event);  // gives the document the field's font
    if (event->type() == QEvent::FontChange) {
        emoji_->followFontChange();
    }
}

bool ComposerTextField::viewportEvent(QEvent *event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::DragEnter:
        case QEvent::Drop:
            finishInserting();
            break;
        default:
            break;
    }
    return QPlainTextEdit::viewportEvent(event);
}

bool ComposerTextField::hasVisibleText() const {
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QString line = block.text();
        if (std::any_of(line.cbegin(), line.cend(), [](QChar c) { return !c.isSpace(); })) {
            return true;
        }
    }
    return false;
}

void ComposerTextField::editHoldingScrollBar(qsizetype length, const std::function<void()> &edit) {
    // A text this long fills the field past its lines and brings the scroll bar, which
    // narrows the text and lays all of it out a second time: shown first, it is already there.
    const bool hold = length >= kFillsTheField && verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded;
    if (hold) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    edit();
    if (hold) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

void ComposerTextField::insertText(const QString &text) {
    finishInserting();
    const QTextCursor cursor = textCursor();
    insertingLength_ = text.size();
    slices_->start(cursor, text, true);
}

void ComposerTextField::replaceText(const QString &text) {
    slices_->drop();
    setPlainText(QString());  // and no undo history
    insertingLength_ = text.size();
    slices_->start(QTextCursor(document()), text, false);
}

bool ComposerTextField::canInsertFromMimeData(const QMimeData *source) const {
    return source->hasUrls() || source->hasImage() || QPlainTextEdit::canInsertFromMimeData(source);
}

QMimeData *ComposerTextField::createMimeDataFromSelection() const {
    // The selection as the text it is, for a copy and for the selection the system keeps
    // after each select. Qt's own copies the selected paragraphs into a document first (half
    // a second for 100,000 lines, on Select All), and its plain text loses the no-break spaces.
    auto *data = new QMimeData;
    data->setText(textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n'));
    return data;
}

void ComposerTextField::insertFromMimeData(const QMimeData *source) {
    const QList<PickedFile> files = ClipboardFiles::extractFilesFromReaders(ClipboardFiles::readersOf(source));
    if (!files.isEmpty()) {
        onFiles_(files);
        return;
    }
    if (source->hasText()) {
        insertText(source->text());
    }
}

void ComposerTextField::paintEvent(QPaintEvent *event) {
    const QList<PlacedEmoji> emoji = placeEmoji(event->rect());
    QPlainTextEdit::paintEvent(event);
    paintEmoji(emoji);
    // What a paragraph too long to keep it found to be drawn goes once drawn, as in Qt's plain
    // field, unless the caret's blink will ask for it again. Only the paragraphs this paint
    // drew: one above the exposed part (a blink's) holds nothing, and dropping would find
    // its text's items again to let them go.
    const QTextBlock caretBlock = hasFocus() ? textCursor().block() : QTextBlock();
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && offset.y() <= event->rect().bottom();
         block = block.next()) {
        const qreal height = blockBoundingRect(block).height();
        if (block != caretBlock && offset.y() + height >= event->rect().top()) {
            ComposerDocumentLayout::dropLongFindings(block);
        }
        offset.ry() += height;
    }
    if (document()->lineCount() != lineCount_) {
        lineCount_ = document()->lineCount();
        Q_EMIT lineCountChanged();
    }
}

QList<ComposerTextField::PlacedEmoji> ComposerTextField::placeEmoji(const QRect &exposed) {
    QList<PlacedEmoji> placed;
    const int pixelSize = emoji_->pixelSize();
    const qreal ascent = EmojiFont::textAscent(pixelSize);
    const QTextCursor cursor = textCursor();
    const int selectionStart = cursor.selectionStart();
    const int selectionEnd = cursor.selectionEnd();
    // The blocks as QPlainTextEdit paints them: one under the other from the first in sight.
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && offset.y() <= exposed.bottom();
         block = block.next()) {
        const QRectF box = blockBoundingRect(block).translated(offset);
        const QList<std::pair<int, int>> cells = EmojiHighlighter::cellsOf(block);
        if (block.isVisible() && !cells.isEmpty() && box.bottom() >= exposed.top()) {
            const QString text = block.text();
            ComposerDocumentLayout::settleDirection(block);
            const QTextLayout *layout = block.layout();
            const QPointF origin = offset + layout->position();
            // Positions in the layout, which holds the text being composed too.
            const int composedAt = layout->preeditAreaPosition();
            const int composed = int(layout->preeditAreaText().size());
            const auto inLayout = [&](int position) {
                return composed > 0 && position >= composedAt ? position + composed : position;
            };
            // Text typed through an input method shifts the line's positions: the glyphs tell there.
            const bool paragraphLeftToRight =
                composed == 0 && CellEdge::isLeftToRight(text, layout->textOption().textDirection());
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                const qreal top = origin.y() + line.y();
                if (top + line.height() < exposed.top() || top > exposed.bottom()) {
                    continue;
                }
                const int lineStart = line.textStart();
                const int lineEnd = lineStart + line.textLength();
                auto cell = std::partition_point(cells.cbegin(), cells.cend(),
                                                 [&](const auto &c) { return inLayout(c.first) < lineStart; });
                const bool leftToRight = paragraphLeftToRight && CellEdge::runsLeftToRight(text, line);
                // A chain of pictographs joined past the longest emoji is a cell each within one
                // character, where the caret never stops and `cursorToX` goes on to its end: in a
                // line running left to right such a cell follows the one before it, or starts
                // the line.
                qreal nextX = origin.x() + line.naturalTextRect().left();
                for (; cell != cells.cend() && inLayout(cell->first) < lineEnd; ++cell) {
                    PlacedEmoji emoji;
                    emoji.text = text.mid(cell->first, cell->second - cell->first);
                    const int inLine = inLayout(cell->first);
                    qreal x = nextX;
                    if (!leftToRight) {
                        x = origin.x() + CellEdge::left(line, inLine, cell->second - cell->first);
                    } else if (layout->isValidCursorPosition(inLine)) {
                        x = origin.x() + line.cursorToX(inLine);
                    }
                    nextX = x + EmojiFont::textAdvance(emoji.text, pixelSize);
                    emoji.at = QPointF(x, top + line.ascent() - ascent);
                    const int at = block.position() + cell->first;
                    if (at < selectionEnd && at >= selectionStart) {
                        qreal width = nextX - x;
                        // A text-font glyph wider than the cell shows past it, in the selection's
                        // colour, over a selected blank that follows or the selection past the
                        // line's end: covered too.
                        const int after = cell->second;
                        const bool endsLine = after >= text.size() || inLayout(after) >= lineEnd;
                        if (block.position() + after < selectionEnd && (endsLine || text[after].isSpace())) {
                            width = std::max(width, emoji_->glyphWidth(block, emoji.text));
                        }
                        emoji.selection = QRectF(x, top, width, line.height());
                    }
                    placed.append(emoji);
                }
            }
        }
        offset.ry() += box.height();
    }
    return placed;
}

void ComposerTextField::paintEmoji(const QList<PlacedEmoji> &emoji) {
    if (emoji.isEmpty()) {
        return;
    }
    const int pixelSize = emoji_->pixelSize();
    // Over a selected cell the selection draws the text font's glyph or missing-glyph box:
    // the cell gets the selection's background again before its picture.
    const QBrush selected = palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    QPainter painter(viewport());
    const qreal ratio = viewport()->devicePixelRatioF();
    for (const PlacedEmoji &one : emoji) {
        if (!one.selection.isEmpty()) {
            painter.fillRect(one.selection, selected);
        }
        const QPixmap picture = EmojiFont::textPicture(one.text, pixelSize, ratio, painter.device());
        if (!picture.isNull()) {
            painter.drawPixmap(one.at, picture);
        }
    }
}
