#include "models/chat/chat_json.h"

#include <algorithm>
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

// The readers on a member's value; `key` names it in the error.

QString textOf(const QJsonValue &value, const QString &key, const char *record) {
    if (!value.isString()) {
        fail(record, key, "text");
    }
    return value.toString();
}

std::optional<QString> optionalTextOf(const QJsonValue &value, const QString &key, const char *record) {
    if (absent(value)) {
        return std::nullopt;
    }
    if (!value.isString()) {
        fail(record, key, "text or null");
    }
    return value.toString();
}

qint64 requiredIntegerOf(const QJsonValue &value, const QString &key, const char *record) {
    const std::optional<qint64> number = integerOf(value);
    if (!number) {
        fail(record, key, "a number");
    }
    return *number;
}

std::optional<qint64> optionalIntegerOf(const QJsonValue &value, const QString &key, const char *record) {
    if (absent(value)) {
        return std::nullopt;
    }
    const std::optional<qint64> number = integerOf(value);
    if (!number) {
        fail(record, key, "a number or null");
    }
    return number;
}

bool boolOf(const QJsonValue &value, const QString &key, const char *record) {
    if (!value.isBool()) {
        fail(record, key, "true or false");
    }
    return value.toBool();
}

bool optionalBoolOf(const QJsonValue &value, const QString &key, bool fallback, const char *record) {
    if (absent(value)) {
        return fallback;
    }
    if (!value.isBool()) {
        fail(record, key, "true, false or null");
    }
    return value.toBool();
}

double optionalDoubleOf(const QJsonValue &value, const QString &key, double fallback, const char *record) {
    if (absent(value)) {
        return fallback;
    }
    if (!value.isDouble()) {
        fail(record, key, "a number or null");
    }
    return value.toDouble();
}

QJsonObject objectOf(const QJsonValue &value, const QString &key, const char *record) {
    if (!value.isObject()) {
        fail(record, key, "an object");
    }
    return value.toObject();
}

std::optional<QJsonObject> optionalObjectOf(const QJsonValue &value, const QString &key, const char *record) {
    if (absent(value)) {
        return std::nullopt;
    }
    if (!value.isObject()) {
        fail(record, key, "an object or null");
    }
    return value.toObject();
}

QJsonArray arrayOf(const QJsonValue &value, const QString &key, const char *record) {
    if (!value.isArray()) {
        fail(record, key, "a list");
    }
    return value.toArray();
}

std::optional<QJsonArray> optionalArrayOf(const QJsonValue &value, const QString &key, const char *record) {
    if (absent(value)) {
        return std::nullopt;
    }
    if (!value.isArray()) {
        fail(record, key, "a list or null");
    }
    return value.toArray();
}

QDateTime dateOf(const QJsonValue &value, const QString &key, const char *record) {
    const std::optional<QDateTime> date = UtcDateTimeConverter::tryFromJson(textOf(value, key, record));
    if (!date) {
        fail(record, key, "an ISO-8601 date");
    }
    return *date;
}

std::optional<QDateTime> optionalDateOf(const QJsonValue &value, const QString &key, const char *record) {
    const std::optional<QString> text = optionalTextOf(value, key, record);
    if (!text) {
        return std::nullopt;
    }
    const std::optional<QDateTime> date = UtcDateTimeConverter::tryFromJson(*text);
    if (!date) {
        fail(record, key, "an ISO-8601 date or null");
    }
    return date;
}

}  // namespace

QString requireText(const QJsonObject &json, const QString &key, const char *record) {
    return textOf(json.value(key), key, record);
}

std::optional<QString> optionalText(const QJsonObject &json, const QString &key, const char *record) {
    return optionalTextOf(json.value(key), key, record);
}

qint64 requireInteger(const QJsonObject &json, const QString &key, const char *record) {
    return requiredIntegerOf(json.value(key), key, record);
}

std::optional<qint64> optionalInteger(const QJsonObject &json, const QString &key, const char *record) {
    return optionalIntegerOf(json.value(key), key, record);
}

bool requireBool(const QJsonObject &json, const QString &key, const char *record) {
    return boolOf(json.value(key), key, record);
}

bool optionalBool(const QJsonObject &json, const QString &key, bool fallback, const char *record) {
    return optionalBoolOf(json.value(key), key, fallback, record);
}

double optionalDouble(const QJsonObject &json, const QString &key, double fallback, const char *record) {
    return optionalDoubleOf(json.value(key), key, fallback, record);
}

QJsonObject requireObject(const QJsonObject &json, const QString &key, const char *record) {
    return objectOf(json.value(key), key, record);
}

std::optional<QJsonObject> optionalObject(const QJsonObject &json, const QString &key, const char *record) {
    return optionalObjectOf(json.value(key), key, record);
}

QJsonArray requireArray(const QJsonObject &json, const QString &key, const char *record) {
    return arrayOf(json.value(key), key, record);
}

std::optional<QJsonArray> optionalArray(const QJsonObject &json, const QString &key, const char *record) {
    return optionalArrayOf(json.value(key), key, record);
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
    return dateOf(json.value(key), key, record);
}

std::optional<QDateTime> optionalDate(const QJsonObject &json, const QString &key, const char *record) {
    return optionalDateOf(json.value(key), key, record);
}

// One walk over the object's members, each name looked up in the table's hash: a
// lookup by name in the object is a binary search whose every step compares encoded
// text, several times dearer. An object far larger than the record is searched instead.
Members::Members(const QJsonObject &json, const MemberTable &table)
    : table_(table), values_(table.size(), QJsonValue(QJsonValue::Undefined)) {
    const auto end = json.constEnd();
    if (json.size() > 2 * table.size()) {
        for (qsizetype index = 0; index < table.size(); ++index) {
            const auto found = json.constFind(table.latin1Key(index));
            if (found != end) {
                values_[index] = found.value();
            }
        }
        return;
    }
    for (auto it = json.constBegin(); it != end; ++it) {
        const qsizetype index = table.indexOf(it.key());
        if (index >= 0) {
            values_[index] = it.value();
        }
    }
}

QString requireText(const Members &members, qsizetype index, const char *record) {
    return textOf(members.value(index), members.key(index), record);
}

std::optional<QString> optionalText(const Members &members, qsizetype index, const char *record) {
    return optionalTextOf(members.value(index), members.key(index), record);
}

qint64 requireInteger(const Members &members, qsizetype index, const char *record) {
    return requiredIntegerOf(members.value(index), members.key(index), record);
}

std::optional<qint64> optionalInteger(const Members &members, qsizetype index, const char *record) {
    return optionalIntegerOf(members.value(index), members.key(index), record);
}

bool requireBool(const Members &members, qsizetype index, const char *record) {
    return boolOf(members.value(index), members.key(index), record);
}

bool optionalBool(const Members &members, qsizetype index, bool fallback, const char *record) {
    return optionalBoolOf(members.value(index), members.key(index), fallback, record);
}

double optionalDouble(const Members &members, qsizetype index, double fallback, const char *record) {
    return optionalDoubleOf(members.value(index), members.key(index), fallback, record);
}

QJsonObject requireObject(const Members &members, qsizetype index, const char *record) {
    return objectOf(members.value(index), members.key(index), record);
}

std::optional<QJsonObject> optionalObject(const Members &members, qsizetype index, const char *record) {
    return optionalObjectOf(members.value(index), members.key(index), record);
}

std::optional<QJsonArray> optionalArray(const Members &members, qsizetype index, const char *record) {
    return optionalArrayOf(members.value(index), members.key(index), record);
}

QDateTime requireDate(const Members &members, qsizetype index, const char *record) {
    return dateOf(members.value(index), members.key(index), record);
}

std::optional<QDateTime> optionalDate(const Members &members, qsizetype index, const char *record) {
    return optionalDateOf(members.value(index), members.key(index), record);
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
