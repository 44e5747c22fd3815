#include "utils/elided_text.h"

#include <QList>

#include <algorithm>

#include "utils/graphemes.h"

namespace ElidedText {

namespace {

const QChar kEllipsis(0x2026);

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

}  // namespace

QString of(const QString &text, Qt::TextElideMode mode, qreal width, const Advance &advance) {
    const QStringView all(text);
    Characters characters(all);
    // Only as much of the text is measured as may show: the whole when it fits.
    const auto headFits = [&](qsizetype n, qreal limit) {
        const qsizetype end = characters.afterFirst(n);
        return end >= 0 && advance(all.first(end)) <= limit;
    };
    const qsizetype most = text.size();  // no more characters than code units
    const qsizetype fitting = largestFitting(most, [&](qsizetype n) { return headFits(n, width); });
    if (mode == Qt::ElideNone || characters.afterFirst(fitting) == text.size()) {
        return text;
    }
    const qreal room = width - advance(QStringView(&kEllipsis, 1));
    if (room < 0) {
        return QString();
    }
    const auto tailFits = [&](qsizetype n, qreal limit) {
        const qsizetype start = characters.beforeLast(n);
        return start >= 0 && advance(all.sliced(start)) <= limit;
    };
    switch (mode) {
        case Qt::ElideLeft: {
            const qsizetype kept = largestFitting(most, [&](qsizetype n) { return tailFits(n, room); });
            return kEllipsis + all.sliced(characters.beforeLast(kept)).toString();
        }
        case Qt::ElideMiddle: {
            // As many characters kept at either end, as Qt's.
            const qsizetype kept = largestFitting(most, [&](qsizetype n) {
                const qsizetype end = characters.afterFirst(n);
                const qsizetype start = characters.beforeLast(n);
                return end >= 0 && start >= end && advance(all.first(end)) + advance(all.sliced(start)) <= room;
            });
            return all.first(characters.afterFirst(kept)).toString() + kEllipsis +
                   all.sliced(characters.beforeLast(kept)).toString();
        }
        default: {
            const qsizetype kept = largestFitting(fitting, [&](qsizetype n) { return headFits(n, room); });
            return all.first(characters.afterFirst(kept)).toString() + kEllipsis;
        }
    }
}

QString of(const QString &text, const QFontMetricsF &metrics, Qt::TextElideMode mode, qreal width) {
    return of(text, mode, width,
              [&metrics](QStringView stretch) { return metrics.horizontalAdvance(stretch.toString()); });
}

}  // namespace ElidedText
