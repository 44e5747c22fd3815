#include "models/chat/utc_date_time_converter.h"

#include "models/chat/chat_json.h"

namespace UtcDateTimeConverter {

std::optional<QDateTime> parsePlainIso(const QString &text) {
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

std::optional<QDateTime> tryFromJson(const QString &text) {
    const std::optional<QDateTime> date = parsePlainIso(text);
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
