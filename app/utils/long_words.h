#pragma once

#include <QChar>
#include <QStringView>

// A word too long to wrap: Qt's wrapping at word boundaries scans the rest of such a word for
// every line of it, so a paragraph holding one is broken anywhere instead (it is broken
// anywhere in either mode).
namespace LongWords {

constexpr qsizetype kLongWord = 1000;

// A blank a line may end at: white space and line breaks, but not the no-break spaces.
bool isBreak(QChar c);

// The longest run of characters without a break, read piece after piece.
class Runs {
public:
    void read(QStringView text);
    // Whether a run of more than kLongWord characters was read.
    bool found() const { return found_; }

private:
    qsizetype run_ = 0;
    bool found_ = false;
};

// Whether `text` holds more than kLongWord characters in a row without a break.
bool holdsLongWord(QStringView text);

}  // namespace LongWords
