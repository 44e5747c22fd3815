#include "utils/long_words.h"

namespace LongWords {

bool isBreak(QChar c) {
    return c.isSpace() && c.unicode() != 0x00A0 && c.unicode() != 0x2007 && c.unicode() != 0x202F;
}

void Runs::read(QStringView text) {
    for (const QChar c : text) {
        run_ = isBreak(c) ? 0 : run_ + 1;
        if (run_ > kLongWord) {
            found_ = true;
            return;
        }
    }
}

bool holdsLongWord(QStringView text) {
    Runs runs;
    runs.read(text);
    return runs.found();
}

}  // namespace LongWords
