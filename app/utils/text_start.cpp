#include "utils/text_start.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace TextStart {

qsizetype graphemeStartAtOrBefore(QStringView text, qsizetype position, qsizetype knownStart) {
    position = std::clamp<qsizetype>(position, 0, text.size());
    if (position == 0 || position == text.size()) {
        return position;
    }
    // The boundary finder must start where a user-perceived character starts: one that
    // starts inside a run of flags pairs their letters wrongly. Between two ASCII characters
    // (but a carriage return and its line feed) there always is a boundary; else the caller's.
    const auto isAscii = [](QChar c) { return c.unicode() < 0x80; };
    qsizetype from = position;
    while (from > knownStart &&
           !(isAscii(text[from]) && isAscii(text[from - 1]) && !(text[from - 1] == u'\r' && text[from] == u'\n'))) {
        --from;
    }
    from = std::clamp<qsizetype>(from, 0, position);
    if (from == position) {
        return position;
    }
    // What follows a position decides whether it is a boundary: a few units of it do.
    const qsizetype to = std::min(text.size(), position + 8);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData() + from, to - from);
    finder.setPosition(position - from);
    if (finder.isAtBoundary()) {
        return position;
    }
    return from + std::max<qsizetype>(0, finder.toPreviousBoundary());
}

QString of(const QString &text, qsizetype maxCharacters) {
    if (text.size() <= maxCharacters) {
        return text;
    }
    QStringView start = QStringView(text).first(graphemeStartAtOrBefore(text, maxCharacters));
    while (!start.isEmpty() && start.back().isSpace()) {
        start.chop(1);
    }
    return start.toString() + QChar(0x2026);
}

}  // namespace TextStart
