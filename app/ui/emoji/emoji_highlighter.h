#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

// Draws each emoji of an editable document in the colour emoji font, as the message
// bubbles do; the rest of the text keeps the field's font. Only the look changes: the
// text, its undo history and the document's change signals stay as they are.
class EmojiHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit EmojiHighlighter(QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;

private:
    QTextCharFormat emoji_;
};
