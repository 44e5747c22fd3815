#include "models/chat/chat_json.h"

#include <cmath>
#include <limits>

#include "models/chat/utc_date_time_converter.h"

namespace ChatJson {

void fail(const char *record, const QString &key, const char *expected) {
    throw ChatRecordError(std::string(record) + ": \"" + key.toStdString() + "\" must be " + expected);
}

std::optional<qint64> integerOf(const QJsonValue &value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    constexpr qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 exact = value.toInteger(sentinel);
    if (exact != sentinel) {
        return exact;
    }
    const double number = value.toDouble();
    // 2^63 as a double; anything at or beyond it does not fit.
    if (!std::isfinite(number) || std::fabs(number) >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<qint64>(std::trunc(number));
}

namespace {

bool absent(const QJsonValue &value) {
    return value.isUndefined() || value.isNull();
}

}  // namespace

QString requireText(const QJsonObject &json, const QString &key, const char *record) {
    const QJsonValue value = json.value(key);
    if (!value.isString()) {
        fail(record, key, "text");
    }
    return value.toString();
}

std::optional<QString> optionalText(const QJsonObject &json, const QString &key, const char *record) {
    const QJsonValue value = json.value(key);
    if (absent(value)) {
        return std::nullopt;
    }
    if (!value.isString()) {
        fail(record, key, "text or null");
    }
    return value.toString();
}

qint64 requireInteger(const QJsonObject &json, const QString &key, const char *record) {
    const std::optional<qint64> number = integerOf(json.value(key));
    if (!number) {
        fail(record, key, "a number");
    }
    return *number;
}

std::optional<qint64> optionalInteger(const QJsonObject &json, const QString &key, const char *record) {
    const QJsonValue value = json.value(key);
    if (absent(value)) {
        return std::nullopt;
    }
    const std::optional<qint64> number = integerOf(value);
    if (!number) {
        fail(record, key, "a number or null");
    }
    return number;
}

bool requireBool(const QJsonObject &json, const QString &key, const char *record) {
    const QJsonValue value = json.value(key);
    if (!value.isBool()) {
        fail(record, key, "true or false");
    }
    return value.toBool();
}

bool optionalBool(const QJsonObject &json, const QString &key, bool fallback, const char *record) {
    const QJsonValue value = json.value(key);
    if (absent(value)) {
        return fallback;
    }
    if (!value.isBool()) {
        fail(record, key, "true, false or null");
    }
    return value.toBool();
}

double optionalDouble(const QJsonObject &json, const QString &key, double fallback, const char *record) {
    const QJsonValue value = json.value(key);
    if (absent(value)) {
        return fallback;
    }
    if (!value.isDouble()) {
        fail(record, key, "a number or null");
    }
    return value.toDouble();
}

QJsonObject requireObject(const QJsonObject &json, const QString &key, const char *record) {
    const QJsonValue value = json.value(key);
    if (!value.isObject()) {
        fail(record, key, "an object");
    }
    return value.toObject();
}

std::optional<QJsonObject> optionalObject(const QJsonObject &json, const QString &key, const char *record) {
    const QJsonValue value = json.value(key);
    if (absent(value)) {
        return std::nullopt;
    }
    if (!value.isObject()) {
        fail(record, key, "an object or null");
    }
    return value.toObject();
}

QJsonArray requireArray(const QJsonObject &json, const QString &key, const char *record) {
    const QJsonValue value = json.value(key);
    if (!value.isArray()) {
        fail(record, key, "a list");
    }
    return value.toArray();
}

std::optional<QJsonArray> optionalArray(const QJsonObject &json, const QString &key, const char *record) {
    const QJsonValue value = json.value(key);
    if (absent(value)) {
        return std::nullopt;
    }
    if (!value.isArray()) {
        fail(record, key, "a list or null");
    }
    return value.toArray();
}

QJsonObject objectElement(const QJsonValue &value, const QString &key, const char *record) {
    if (!value.isObject()) {
        fail(record, key, "made of objects");
    }
    return value.toObject();
}

QList<qint64> integerList(const QJsonArray &array, const QString &key, const char *record) {
    QList<qint64> numbers;
    numbers.reserve(array.size());
    for (const QJsonValue &element : array) {
        const std::optional<qint64> number = integerOf(element);
        if (!number) {
            fail(record, key, "a list of numbers");
        }
        numbers.append(*number);
    }
    return numbers;
}

QStringList textList(const QJsonArray &array, const QString &key, const char *record) {
    QStringList texts;
    texts.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isString()) {
            fail(record, key, "a list of texts");
        }
        texts.append(element.toString());
    }
    return texts;
}

QDateTime requireDate(const QJsonObject &json, const QString &key, const char *record) {
    const std::optional<QDateTime> date = UtcDateTimeConverter::tryFromJson(requireText(json, key, record));
    if (!date) {
        fail(record, key, "an ISO-8601 date");
    }
    return *date;
}

std::optional<QDateTime> optionalDate(const QJsonObject &json, const QString &key, const char *record) {
    const std::optional<QString> text = optionalText(json, key, record);
    if (!text) {
        return std::nullopt;
    }
    const std::optional<QDateTime> date = UtcDateTimeConverter::tryFromJson(*text);
    if (!date) {
        fail(record, key, "an ISO-8601 date or null");
    }
    return date;
}

QJsonValue textOrNull(const std::optional<QString> &text) {
    return text ? QJsonValue(*text) : QJsonValue();
}

QJsonValue integerOrNull(const std::optional<qint64> &number) {
    return number ? QJsonValue(*number) : QJsonValue();
}

QJsonValue dateOrNull(const std::optional<QDateTime> &date) {
    return date ? QJsonValue(UtcDateTimeConverter::toJson(*date)) : QJsonValue();
}

}  // namespace ChatJson
