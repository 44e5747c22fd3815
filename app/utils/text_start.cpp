#include "utils/text_start.h"

#include "utils/graphemes.h"

namespace TextStart {

qsizetype cutAtOrBefore(QStringView text, qsizetype position, qsizetype knownStart) {
    const qsizetype start = Graphemes::startAtOrBefore(text, position, knownStart);
    if (start > knownStart || start == position) {
        return start;
    }
    // One character runs from before the stretch past its end (thousands of joined emoji,
    // a flag of thousands of tags): it is cut where a code point starts.
    const qsizetype codePoint = Graphemes::codePointStartAtOrBefore(text, position);
    return codePoint > knownStart ? codePoint : start;
}

QString of(const QString &text, qsizetype maxCharacters) {
    if (text.size() <= maxCharacters) {
        return text;
    }
    QStringView start = QStringView(text).first(cutAtOrBefore(text, maxCharacters));
    while (!start.isEmpty() && start.back().isSpace()) {
        start.chop(1);
    }
    return start.toString() + QChar(0x2026);
}

}  // namespace TextStart
