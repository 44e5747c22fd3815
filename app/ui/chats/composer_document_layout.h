#pragma once

#include <QList>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>

#include <functional>

class QTimer;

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
//   A paragraph too long to be edited in time anyway keeps it only while it is being edited,
//   up to a second after its last layout, and after that until the field is next painted
//   (dropLongFindings): it would hold about 55 bytes a character, 14 times the plain
//   layout's memory; but the caret placed after a key, the paints that follow, the caret's
//   blink and the next key would each find the whole paragraph's again.
// - A laid-out paragraph knows its direction (settleDirection).
class ComposerDocumentLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
public:
    // `viewWidth`: the width the view gives the plain layout, which keeps it to itself (0 or
    // less: lines do not wrap).
    ComposerDocumentLayout(QTextDocument *document, std::function<qreal()> viewWidth);

    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // Gives a laid-out paragraph the direction its layout finds itself: every caret or emoji
    // placed asks for it, and the layout reads the text up to its first letter each time, to
    // the very end in a paragraph of emoji alone. The paragraph's next layout starts from the
    // document's option again.
    static void settleDirection(const QTextBlock &block);

    // Whether a paragraph is too long to keep what its layout found for good: over 500,000
    // characters, its separator aside.
    static bool tooLongToKeep(const QTextBlock &block);

    // Drops what the layouts of `painted`, too long to keep it, found since (their lines
    // stay), unless one was laid out within the last second: the field calls it once painted.
    void dropLongFindings(const QList<QTextBlock> &painted);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    void layOutBlock(const QTextBlock &block);
    void dropKeptLong();

    std::function<qreal()> viewWidth_;
    QList<QTextBlock> keptLong_;       // laid out lately, too long to keep their findings
    QTimer *keptLongTimer_ = nullptr;  // drops them a second after the last layout
    int blockCount_ = 1;               // as of the last change
};
