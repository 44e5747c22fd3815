#pragma once

#include <QChar>
#include <QList>
#include <QStringView>
#include <QTextOption>

#include <utility>

class QTextLayout;
class QTextLine;

// A word too long to wrap: Qt's wrapping at word boundaries scans the rest of such a word for
// every line of it, so such a word is broken anywhere instead.
namespace LongWords {

constexpr qsizetype kLongWord = 1000;

// A blank a line may end at: white space and line breaks, but not the no-break spaces.
bool isBreak(QChar c);

// Switches the wrap mode of `layout`, keeping the rest of its option: the mode may change
// from one line to the next.
void setWrapMode(QTextLayout &layout, QTextOption::WrapMode mode);

// The long words of a text, where no line may end for more than kLongWord characters (Thai
// or Chinese written without blanks may end a line between most characters, and is no long
// word). Only a line that starts inside one breaks anywhere: the words around it break at
// word boundaries, as they do in a paragraph without it, and the paragraph has the lines it
// would have laid out at word boundaries whole, at the cost of laying it out anywhere.
class Stretches {
public:
    Stretches() = default;
    explicit Stretches(QStringView text);

    bool isEmpty() const { return words_.isEmpty(); }

    // Lays out `line`, the newest of `layout` (whose text the stretches were found in), at
    // `width`.
    void layOutLine(QTextLayout &layout, QTextLine &line, qreal width) const;

private:
    void findWordsIn(QStringView run, qsizetype from);

    QList<std::pair<qsizetype, qsizetype>> words_;  // [start, end), in text order
};

}  // namespace LongWords
