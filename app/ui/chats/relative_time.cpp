/*
 * Turns the milliseconds from a message's creation to now into a coarse English phrase followed by
 * " ago": phrase walks thresholds from seconds up to years, and rounded formats the counted cases.
 */
#include "ui/chats/relative_time.h"

#include <cmath>

namespace {

QString rounded(double value, const char *unit) {
    return QStringLiteral("%1 %2").arg(qRound64(value)).arg(QLatin1String(unit));
}

QString phrase(qint64 elapsedMs) {
    // Negative spans (a future time) clamp to zero, so they read as "a moment".
    const double s = double(std::max<qint64>(elapsedMs, 0)) / 1000.0;
    const double m = s / 60.0;
    const double h = m / 60.0;
    const double d = h / 24.0;
    const double y = d / 365.0;
    if (s < 45)
        return QStringLiteral("a moment");
    if (s < 90)
        return QStringLiteral("a minute");
    if (m < 45)
        return rounded(m, "minutes");
    if (m < 90)
        return QStringLiteral("about an hour");
    if (h < 24)
        return rounded(h, "hours");
    if (h < 48)
        return QStringLiteral("a day");
    if (d < 30)
        return rounded(d, "days");
    if (d < 60)
        return QStringLiteral("about a month");
    // Months are 30-day blocks: 100 days gives 3.33, which rounds to "3 months".
    if (d < 365)
        return rounded(d / 30.0, "months");
    if (y < 2)
        return QStringLiteral("about a year");
    return rounded(y, "years");
}

}  // namespace

QString RelativeTime::label(const QDateTime &createdAt, const QDateTime &now) {
    return phrase(createdAt.msecsTo(now)) + QStringLiteral(" ago");
}
