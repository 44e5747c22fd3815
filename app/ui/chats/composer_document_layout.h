#pragma once

#include <QPlainTextDocumentLayout>
#include <QTextBlock>

#include <functional>

// The composer's document layout: QPlainTextDocumentLayout made cheap for long paragraphs.
// - It lays each paragraph out itself, as the plain layout does, except that only a word too
//   long to wrap at its boundaries (LongWords) breaks anywhere: the words around it break at
//   their boundaries as in any other paragraph.
// - A changed paragraph is laid out once. On a change within one paragraph the plain layout
//   measures the paragraph's old height before laying it out anew, to repaint only that
//   paragraph when the height stays. When the paragraph's formats changed too (emoji cells
//   appearing, or moving as text goes in before them) its old lines are gone, and the measure
//   would lay the whole paragraph out first: such a paragraph counts as changed in height,
//   and the view is repainted whole.
// - A laid-out paragraph keeps what its layout found (setCacheEnabled): by default the layout
//   drops its shaping and the text's character attributes once done, and the caret placed
//   after a key and the paint that follows found them again, each from the whole paragraph.
//   A paragraph too long to keep them for good (about 55 bytes a character) keeps them while
//   something will ask for them: the caret's paragraph while the field has the focus (the
//   caret's blink places the caret twice a second, and each place found again from 2.4M
//   characters took 0.1-0.3 s: the idle field never rested). The field drops the others once
//   painted, and all of them once it loses the focus or is hidden (letGoOfLongLayouts).
//   While such a paragraph is laid out again and again, the memory its layout takes (about
//   30 bytes a character, in blocks over 32 MB) stays in the process (LargeBlockReuse).
// - A laid-out paragraph knows its direction (settleDirection).
class ComposerDocumentLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    // `viewWidth`: the width the view gives the plain layout, which keeps it to itself (0 or
    // less: lines do not wrap).
    ComposerDocumentLayout(QTextDocument *document, std::function<qreal()> viewWidth);
    ~ComposerDocumentLayout() override;

    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // Gives a laid-out paragraph the direction its layout finds itself: every caret or emoji
    // placed asks for it, and the layout reads the text up to its first letter each time, to
    // the very end in a paragraph of emoji alone. The paragraph's next layout starts from the
    // document's option again.
    static void settleDirection(const QTextBlock &block);

    // Whether a paragraph is too long to keep what its layout found for good: over 500,000
    // characters, its separator aside.
    static bool tooLongToKeep(const QTextBlock &block);

    // Drops what the layout of `block` found, when too long to keep it (its lines stay).
    static void dropLongFindings(const QTextBlock &block);
    // Drops what the layouts of all paragraphs too long to keep it found, and the memory kept
    // for laying them out again (LargeBlockReuse): no caret will blink in them for a while.
    void letGoOfLongLayouts();

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    void layOutBlock(const QTextBlock &block);
    // Lets go of the memory kept for laying out paragraphs too long to keep their findings once
    // a change removed the last of them.
    void followLongParagraphs(int charsRemoved);

    std::function<qreal()> viewWidth_;
    int blockCount_ = 1;  // as of the last change
};
