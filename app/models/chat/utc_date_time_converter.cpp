#include "models/chat/utc_date_time_converter.h"

#include "models/chat/chat_json.h"

namespace UtcDateTimeConverter {

namespace {

// The instant a text names and the offset of the zone it names.
struct ZonedInstant {
    qint64 utcMsecs = 0;
    int offsetSeconds = 0;
};

// The value of `count` ASCII digits, -1 when one of them is something else.
int digitsAt(const char16_t *text, int count) {
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text[i];
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (year 1 and later).
qint64 daysSinceEpoch(int year, int month, int day) {
    const qint64 y = year - (month <= 2 ? 1 : 0);
    const qint64 era = y / 400;
    const qint64 yearOfEra = y - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The shape servers send, "YYYY-MM-DD[T ]HH:MM:SS[.f{1,3}](Z|±HH:MM)", read by hand:
// the general ISO parser costs more than the rest of a message record. Nothing for any
// other text (local time, other spellings, out-of-range fields), which then takes the
// general parser, so both accept and reject the same texts with the same results.
std::optional<ZonedInstant> parseCommonForm(QStringView text) {
    const qsizetype size = text.size();
    if (size < 20) {
        return std::nullopt;
    }
    const char16_t *s = text.utf16();
    const int year = digitsAt(s, 4);
    const int month = digitsAt(s + 5, 2);
    const int day = digitsAt(s + 8, 2);
    const int hour = digitsAt(s + 11, 2);
    const int minute = digitsAt(s + 14, 2);
    const int second = digitsAt(s + 17, 2);
    if (s[4] != u'-' || s[7] != u'-' || (s[10] != u'T' && s[10] != u' ') || s[13] != u':' || s[16] != u':' ||
        year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    qsizetype at = 19;
    int msecs = 0;
    if (s[at] == u'.') {
        ++at;
        int scale = 100;
        while (at < size && scale > 0 && s[at] >= u'0' && s[at] <= u'9') {
            msecs += (s[at] - u'0') * scale;
            scale /= 10;
            ++at;
        }
        // No digit, or more than three (those are rounded), is for the general parser.
        if (scale == 100 || at >= size || (s[at] >= u'0' && s[at] <= u'9')) {
            return std::nullopt;
        }
    }
    int offsetSeconds = 0;
    if (s[at] == u'Z' && at + 1 == size) {
        offsetSeconds = 0;
    } else if ((s[at] == u'+' || s[at] == u'-') && at + 6 == size && s[at + 3] == u':') {
        const int offsetHours = digitsAt(s + at + 1, 2);
        const int offsetMinutes = digitsAt(s + at + 4, 2);
        if (offsetHours < 0 || offsetHours > 23 || offsetMinutes < 0 || offsetMinutes > 59) {
            return std::nullopt;
        }
        offsetSeconds = (offsetHours * 60 + offsetMinutes) * 60 * (s[at] == u'-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    const qint64 wallMsecs =
        daysSinceEpoch(year, month, day) * 86400000 + ((hour * 60 + minute) * 60 + second) * qint64(1000) + msecs;
    return ZonedInstant{wallMsecs - offsetSeconds * qint64(1000), offsetSeconds};
}

std::optional<QDateTime> parseGeneral(const QString &text) {
    QString normalized = text.trimmed();
    // "2024-01-01 10:00:00" is as valid as the "T" form.
    if (normalized.size() > 10 && normalized.at(10) == QLatin1Char(' ')) {
        normalized[10] = QLatin1Char('T');
    }
    const QDateTime date = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

}  // namespace

std::optional<QDateTime> parsePlainIso(const QString &text) {
    if (const std::optional<ZonedInstant> instant = parseCommonForm(text)) {
        // A zero offset is UTC, as the general parser makes it.
        return instant->offsetSeconds == 0
                   ? QDateTime::fromMSecsSinceEpoch(instant->utcMsecs, Qt::UTC)
                   : QDateTime::fromMSecsSinceEpoch(instant->utcMsecs, Qt::OffsetFromUTC, instant->offsetSeconds);
    }
    return parseGeneral(text);
}

std::optional<QDateTime> tryFromJson(const QString &text) {
    if (const std::optional<ZonedInstant> instant = parseCommonForm(text)) {
        return QDateTime::fromMSecsSinceEpoch(instant->utcMsecs, Qt::UTC);
    }
    const std::optional<QDateTime> date = parseGeneral(text);
    if (!date) {
        return std::nullopt;
    }
    return date->toUTC();
}

QDateTime fromJson(const QString &text) {
    const std::optional<QDateTime> date = tryFromJson(text);
    if (!date) {
        throw ChatRecordError("not an ISO-8601 date: \"" + text.left(64).toStdString() + "\"");
    }
    return *date;
}

QString toJson(const QDateTime &date) {
    return date.toUTC().toString(Qt::ISODateWithMs);
}

QString toIsoText(const QDateTime &date) {
    return date.toString(Qt::ISODateWithMs);
}

}  // namespace UtcDateTimeConverter
