#include "utils/long_words.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

namespace LongWords {

bool isBreak(QChar c) {
    return c.isSpace() && c.unicode() != 0x00A0 && c.unicode() != 0x2007 && c.unicode() != 0x202F;
}

void setWrapMode(QTextLayout &layout, QTextOption::WrapMode mode) {
    QTextOption option = layout.textOption();
    if (option.wrapMode() != mode) {
        option.setWrapMode(mode);
        layout.setTextOption(option);
    }
}

namespace {

// Whether no line may end inside `run` by its letters alone: Latin, Greek, Cyrillic and
// Armenian letters and digits join one another, and the ASCII symbols that line breaking
// takes for letters join them too (a long word is most often such a run, and reading it for
// where lines may end would cost a tenth of laying it out).
bool isPlainWord(QStringView run) {
    return std::all_of(run.begin(), run.end(), [](QChar c) {
        static constexpr QStringView kLikeLetters = u"#&*<=>@^_`~";
        return c.unicode() < 0x0590 && (c.isLetterOrNumber() || kLikeLetters.contains(c));
    });
}

}  // namespace

Stretches::Stretches(QStringView text) {
    // Only runs between blanks longer than a long word are read for where lines may end:
    // finding them costs a tenth to a third of laying the run out.
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isBreak(text[i])) {
            continue;
        }
        if (i - start > kLongWord) {
            const QStringView run = text.sliced(start, i - start);
            if (isPlainWord(run)) {
                words_.append({start, i});
            } else {
                findWordsIn(run, start);
            }
        }
        start = i + 1;
    }
}

void Stretches::findWordsIn(QStringView run, qsizetype from) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, run);
    qsizetype last = 0;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        if (at - last > kLongWord) {
            words_.append({from + last, from + at});
        }
        last = at;
    }
}

void Stretches::layOutLine(QTextLayout &layout, QTextLine &line, qreal width) const {
    const qsizetype start = line.textStart();
    const auto word = std::partition_point(words_.begin(), words_.end(),
                                           [&](const std::pair<qsizetype, qsizetype> &w) { return w.second <= start; });
    const bool inside = word != words_.end() && word->first <= start;
    setWrapMode(layout, inside ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    line.setLineWidth(width);
    if (inside && line.textStart() + line.textLength() > word->second) {
        // The word ends in this line: what follows it breaks at word boundaries. The rest of
        // the word fits in the line, so reading it again is cheap.
        setWrapMode(layout, QTextOption::WrapAtWordBoundaryOrAnywhere);
        line.setLineWidth(width);
    }
}

}  // namespace LongWords
