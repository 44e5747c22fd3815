#pragma once

#include <QSyntaxHighlighter>

// Shows each emoji of a document as the colour font's one picture of it (see WholeEmoji),
// for a view that lets Qt lay out and draw the text itself.
class WholeEmojiHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString &text) override;
};
