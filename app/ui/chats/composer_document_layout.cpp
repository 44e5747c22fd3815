#include "ui/chats/composer_document_layout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

ComposerDocumentLayout::ComposerDocumentLayout(QTextDocument *document)
    : QPlainTextDocumentLayout(document), blockCount_(document->blockCount()) {}

void ComposerDocumentLayout::settleDirection(const QTextBlock &block) {
    QTextLayout *layout = block.layout();
    QTextOption option = layout->textOption();
    if (layout->lineCount() == 0 || option.textDirection() != Qt::LayoutDirectionAuto ||
        !layout->preeditAreaText().isEmpty()) {
        return;
    }
    option.setTextDirection(block.text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    layout->setTextOption(option);
}

QRectF ComposerDocumentLayout::blockBoundingRect(const QTextBlock &block) const {
    if (!block.isValid()) {
        return {};
    }
    const bool unlaid = block.layout()->lineCount() == 0;
    block.layout()->setCacheEnabled(true);
    if (unmeasured_ >= 0 && block.blockNumber() == unmeasured_) {
        unmeasured_ = -1;
        if (unlaid) {
            return {};  // no old lines to measure: not laid out for that
        }
    }
    const QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
    if (unlaid) {
        settleDirection(block);
    }
    return rect;
}

void ComposerDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    // A change within one paragraph, as the plain layout tells it apart.
    const QTextBlock first = document()->findBlock(from);
    const QTextBlock last = document()->findBlock(std::max(0, from + charsRemoved + charsAdded - 1));
    unmeasured_ = first == last && document()->blockCount() == blockCount_ ? first.blockNumber() : -1;
    if (first.isValid()) {
        first.layout()->setCacheEnabled(true);
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    unmeasured_ = -1;
    blockCount_ = document()->blockCount();
    if (first.isValid()) {
        settleDirection(first);
    }
}
