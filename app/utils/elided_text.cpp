#include "utils/elided_text.h"

#include <QList>

#include <unicode/uchar.h>

#include <algorithm>

#include "utils/graphemes.h"

namespace ElidedText {

namespace {

const QChar kEllipsis(0x2026);
const QChar kJoiner(0x200D);

// The user-perceived characters of a text, found from either end only as far as asked.
class Characters {
public:
    explicit Characters(QStringView text) : text_(text), starts_{0}, ends_{text.size()} {}

    // Where the first `n` characters end; -1 when the text has fewer.
    qsizetype afterFirst(qsizetype n) {
        while (starts_.size() <= n && starts_.last() < text_.size()) {
            starts_.append(Graphemes::next(text_, starts_.last()));
        }
        return n < starts_.size() ? starts_[n] : -1;
    }
    // Where the last `n` characters start; -1 when the text has fewer.
    qsizetype beforeLast(qsizetype n) {
        while (ends_.size() <= n && ends_.last() > 0) {
            ends_.append(Graphemes::previous(text_, ends_.last()));
        }
        return n < ends_.size() ? ends_[n] : -1;
    }

private:
    QStringView text_;
    QList<qsizetype> starts_;
    QList<qsizetype> ends_;
};

// The largest n in [0, most] for which `fits(n)` holds, `fits` holding for 0 and up to some
// n, and not past it. The steps double first: what is measured stays near the length that
// fits, however long the text.
template <typename Fits>
qsizetype largestFitting(qsizetype most, const Fits &fits) {
    qsizetype low = 0;
    qsizetype step = 1;
    while (low + step <= most && fits(low + step)) {
        low += step;
        step *= 2;
    }
    qsizetype high = std::min(most + 1, low + step);  // does not fit, or lies past `most`
    while (high - low > 1) {
        const qsizetype middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return low;
}

// How the letter on one side of a cut joins the letter on the other (Arabic, Syriac, N'Ko,
// Mongolian, Mandaic, Adlam...): by the joining type of a character's letter, its marks being
// transparent to joining.
UJoiningType joiningType(char32_t c) {
    if (c < 0x0300) {  // Latin letters and signs, most text: no lookup
        return U_JT_NON_JOINING;
    }
    return UJoiningType(u_getIntPropertyValue(UChar32(c), UCHAR_JOINING_TYPE));
}

// The joining type of the last letter in [start, end), a character (-1: none before), or of
// the first (-1: to the text's end).
UJoiningType lastLetterIn(QStringView text, qsizetype start, qsizetype end) {
    start = std::max<qsizetype>(start, 0);
    while (end > start) {
        const qsizetype at = Graphemes::codePointStartAtOrBefore(text, end - 1);
        const UJoiningType type = joiningType(Graphemes::codePointAt(text, at).value);
        if (type != U_JT_TRANSPARENT) {
            return type;
        }
        end = at;
    }
    return U_JT_NON_JOINING;
}
UJoiningType firstLetterIn(QStringView text, qsizetype start, qsizetype end) {
    end = end < 0 ? text.size() : end;
    while (start < end) {
        const Graphemes::CodePoint c = Graphemes::codePointAt(text, start);
        const UJoiningType type = joiningType(c.value);
        if (type != U_JT_TRANSPARENT) {
            return type;
        }
        start += c.size;
    }
    return U_JT_NON_JOINING;
}

// Whether the letters of the characters [beforeStart, at) and [at, afterEnd) join.
bool joinedAt(QStringView text, qsizetype beforeStart, qsizetype at, qsizetype afterEnd) {
    const UJoiningType before = lastLetterIn(text, beforeStart, at);
    const UJoiningType after = firstLetterIn(text, at, afterEnd);
    return (before == U_JT_DUAL_JOINING || before == U_JT_LEFT_JOINING || before == U_JT_JOIN_CAUSING) &&
           (after == U_JT_DUAL_JOINING || after == U_JT_RIGHT_JOINING || after == U_JT_JOIN_CAUSING);
}

}  // namespace

QString of(const QString &text, Qt::TextElideMode mode, qreal width, const Advance &advance) {
    const QStringView all(text);
    Characters characters(all);
    // Only as much of the text is measured as may show: the whole when it fits.
    const qsizetype most = text.size();  // no more characters than code units
    const qsizetype fitting = largestFitting(most, [&](qsizetype n) {
        const qsizetype end = characters.afterFirst(n);
        return end >= 0 && advance(all.first(end)) <= width;
    });
    if (mode == Qt::ElideNone || characters.afterFirst(fitting) == text.size()) {
        return text;
    }
    if (advance(QStringView(&kEllipsis, 1)) > width) {
        return QString();
    }
    // What shows when `head` characters are kept before the "…" and `tail` after it. A letter
    // that joined the one cut away keeps its joined form, as Qt's elidedText keeps it: a
    // joiner stands for the letter beside it.
    const auto shown = [&](qsizetype head, qsizetype tail) {
        const qsizetype headEnd = characters.afterFirst(head);
        const qsizetype tailStart = characters.beforeLast(tail);
        QString made = all.first(headEnd).toString();
        made.reserve(headEnd + 3 + (all.size() - tailStart));
        if (head > 0 && joinedAt(all, characters.afterFirst(head - 1), headEnd, characters.afterFirst(head + 1))) {
            made += kJoiner;
        }
        made += kEllipsis;
        if (tail > 0 && joinedAt(all, characters.beforeLast(tail + 1), tailStart, characters.beforeLast(tail - 1))) {
            made += kJoiner;
        }
        made += all.sliced(tailStart);
        return made;
    };
    // What fits is measured as it is drawn, as one string: a start, "…" and an end measured
    // apart can add up to less (a script without a font of its own beside emoji, whose font
    // fallback differs in the whole) or more (Thai beside the "…").
    const auto fits = [&](const QString &made) { return advance(made) <= width; };
    switch (mode) {
        case Qt::ElideLeft: {
            const qsizetype kept =
                largestFitting(most, [&](qsizetype n) { return characters.beforeLast(n) >= 0 && fits(shown(0, n)); });
            return shown(0, kept);
        }
        case Qt::ElideMiddle: {
            // As many characters kept at either end, as Qt's.
            const qsizetype kept = largestFitting(most, [&](qsizetype n) {
                const qsizetype end = characters.afterFirst(n);
                const qsizetype start = characters.beforeLast(n);
                return end >= 0 && start >= end && fits(shown(n, n));
            });
            return shown(kept, kept);
        }
        default: {
            const qsizetype kept = largestFitting(fitting, [&](qsizetype n) { return fits(shown(n, 0)); });
            return shown(kept, 0);
        }
    }
}

QString of(const QString &text, const QFontMetricsF &metrics, Qt::TextElideMode mode, qreal width) {
    return of(text, mode, width,
              [&metrics](QStringView stretch) { return metrics.horizontalAdvance(stretch.toString()); });
}

}  // namespace ElidedText
