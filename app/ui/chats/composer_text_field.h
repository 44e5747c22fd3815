#pragma once

#include <QList>
#include <QPlainTextEdit>

#include <functional>

#include "platform/clipboard/clipboard_files.h"

class EmojiHighlighter;
class SlicedInsertion;

// The composer's text field. What is pasted from its menu or dropped on it goes in as
// insertText does, and files go to `onFiles`, so they never arrive as their addresses in the
// text. Emoji show in colour without the colour font laying out the text (see
// EmojiHighlighter: cells, painted over here). A long text goes in laid out once, and a text
// of many lines a slice per event-loop turn; reading the text, or any key, click or drop on
// the field, first puts in what is left of it.
class ComposerTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    ComposerTextField(std::function<void(const QList<PickedFile> &)> onFiles, QWidget *parent = nullptr);

    // The text exactly as typed or pasted: toPlainText turns no-break spaces into spaces.
    QString text();
    // Whether the text holds anything but white space, read up to its first such character.
    bool hasVisibleText() const;
    // Replaces the selection, or inserts at the caret, as plain text; the caret lands after it.
    void insertText(const QString &text);
    // Replaces the whole text and its undo history; the caret lands at the end.
    void replaceText(const QString &text);
    // Empties the field, what was still to go in with it.
    void clearText();
    // Puts in now what is left of a text of many lines.
    void finishInserting();
    // How tall the text's first `most` lines stand, each at least `leastLineHeight`: a line of
    // a script in a taller fallback font (Thai, Devanagari, Arabic) is taller than the field's
    // font's. The paragraphs counted are laid out first (a paragraph a change made is laid out
    // when first needed).
    int linesHeight(int most, int leastLineHeight) const;

Q_SIGNALS:
    // The text's paragraphs take another number of lines: found when the field lays out
    // what it paints, which may be after the text changed.
    void lineCountChanged();

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void editHoldingScrollBar(qsizetype length, const std::function<void()> &edit);
    // An emoji's picture and where it goes, with its selection's background if selected.
    struct PlacedEmoji {
        QString text;
        QPointF at;
        QRectF selection;
    };
    QList<PlacedEmoji> placeEmoji(const QRect &exposed);
    void paintEmoji(const QList<PlacedEmoji> &emoji);
    // Drops what the layouts of paragraphs too long to keep it found, and the memory kept to
    // lay them out again (ComposerDocumentLayout::letGoOfLongLayouts).
    void letGoOfLongLayouts();

    std::function<void(const QList<PickedFile> &)> onFiles_;
    EmojiHighlighter *emoji_ = nullptr;
    SlicedInsertion *slices_ = nullptr;
    qsizetype insertingLength_ = 0;  // of the text going in
    int lineCount_ = 1;
};
