#include "ui/chats/composer_document_layout.h"

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <climits>
#include <cmath>
#include <utility>

#include "utils/large_block_reuse.h"
#include "utils/long_words.h"

namespace {

// What a laid-out paragraph keeps costs about 55 bytes a character; past this many characters
// (its separator aside) the paragraph keeps it only while something will ask for it.
constexpr int kLongestKeptParagraph = 500'000;

// Drops what `layout` found, keeping its lines: a layout that keeps nothing drops it when
// drawn, here above its first line, where nothing is drawn.
void dropFindings(QTextLayout &layout) {
    if (layout.lineCount() == 0) {
        return;
    }
    QImage nowhere(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&nowhere);
    layout.setCacheEnabled(false);
    layout.draw(&painter, QPointF(), {}, QRectF(0, layout.position().y() - 2, 1, 1));
    layout.setCacheEnabled(true);
}

}  // namespace

ComposerDocumentLayout::ComposerDocumentLayout(QTextDocument *document, std::function<qreal()> viewWidth)
    : QPlainTextDocumentLayout(document), viewWidth_(std::move(viewWidth)), blockCount_(document->blockCount()) {}

ComposerDocumentLayout::~ComposerDocumentLayout() {
    LargeBlockReuse::letGo(this);
}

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

void ComposerDocumentLayout::layOutBlock(const QTextBlock &block) {
    QTextDocument *document = this->document();
    const qreal margin = document->documentMargin();
    QTextLayout *layout = block.layout();
    layout->setCacheEnabled(true);
    if (tooLongToKeep(block)) {
        LargeBlockReuse::hold(this);  // its layout's next blocks, as large, reuse these
    }
    const QTextOption option = document->defaultTextOption();
    layout->setTextOption(option);
    LongWords::Stretches longWords;
    if (option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere) {
        // The text the layout lays out: the paragraph's, with the text being composed in it.
        QString text = block.text();
        if (!layout->preeditAreaText().isEmpty()) {
            text.insert(layout->preeditAreaPosition(), layout->preeditAreaText());
        }
        longWords = LongWords::Stretches(text);
    }
    const qreal viewWidth = viewWidth_();
    const qreal width = (viewWidth > 0 ? viewWidth : qreal(INT_MAX)) - 2 * margin;
    qreal height = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        if (longWords.isEmpty()) {
            line.setLineWidth(width);
        } else {
            longWords.layOutLine(*layout, line, width);
        }
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0) {
            height += std::ceil(line.leading());
        }
    }
    layout->endLayout();
    LongWords::setWrapMode(*layout, option.wrapMode());
    settleDirection(block);

    const int lineCount = document->lineCount();
    const_cast<QTextBlock &>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    if (document->lineCount() != lineCount) {
        Q_EMIT documentSizeChanged(documentSize());
    }
}

bool ComposerDocumentLayout::tooLongToKeep(const QTextBlock &block) {
    return block.isValid() && block.length() - 1 > kLongestKeptParagraph;  // its separator aside
}

void ComposerDocumentLayout::dropLongFindings(const QTextBlock &block) {
    if (tooLongToKeep(block)) {
        dropFindings(*block.layout());
    }
}

void ComposerDocumentLayout::letGoOfLongLayouts() {
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        dropLongFindings(block);
    }
    LargeBlockReuse::letGo(this);
}

QRectF ComposerDocumentLayout::blockBoundingRect(const QTextBlock &block) const {
    if (block.isValid() && block.layout()->lineCount() == 0) {
        const_cast<ComposerDocumentLayout *>(this)->layOutBlock(block);
    }
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void ComposerDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    // A change within one paragraph: that paragraph is laid out here, and the view repainted
    // as the plain layout would. The change ends at what was added: the plain layout counts
    // what was removed too, and takes a text set whole (one character removed, all added)
    // for a change past the end, laying the paragraph out later, inside whatever asks first
    // (the scroll bar's policy, before its range is known) and again at the width that follows.
    // Added text that ends in a line break puts what followed it in a paragraph of its own, new
    // and not laid out yet (a line break typed over a selection across paragraphs, where their
    // number stays): that one changed too.
    const QTextBlock first = document()->findBlock(from);
    QTextBlock last = document()->findBlock(from + std::max(0, charsAdded - 1));
    if (const QTextBlock after = last.next();
        after.isValid() && after.position() == from + charsAdded && after.layout()->lineCount() == 0) {
        last = after;
    }
    if (first == last && document()->blockCount() == blockCount_) {
        if (!first.isValid() || first.length() == 0) {
            return;
        }
        const bool unlaid = first.layout()->lineCount() == 0;  // no old lines to measure
        const qreal oldHeight = unlaid ? -1 : blockBoundingRect(first).height();
        layOutBlock(first);
        if (blockBoundingRect(first).height() == oldHeight) {
            Q_EMIT updateBlock(first);
        } else {
            Q_EMIT update(QRectF(0., -document()->documentMargin(), 1000000000., 1000000000.));
        }
        followLongParagraphs(charsRemoved);
        return;
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    blockCount_ = document()->blockCount();
    followLongParagraphs(charsRemoved);
}

void ComposerDocumentLayout::followLongParagraphs(int charsRemoved) {
    if (charsRemoved <= kLongestKeptParagraph || !LargeBlockReuse::held()) {
        return;  // no paragraph too long to keep its findings went
    }
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (tooLongToKeep(block)) {
            return;
        }
    }
    LargeBlockReuse::letGo(this);  // sent or cleared
}
