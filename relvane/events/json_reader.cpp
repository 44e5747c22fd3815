#include "relvane/events/json_reader.h"

#include "relvane/core/json_util.h"

namespace relvane {
namespace {

[[noreturn]] void wrongType(const QString &key, const char *expected) {
    throw EventParseError(QStringLiteral("member \"%1\" is not %2").arg(key, QLatin1String(expected)));
}

bool absent(const QJsonValue &v) {
    return v.isNull() || v.isUndefined();
}

}  // namespace

bool JsonReader::present(const QString &key) const {
    return !absent(object_.value(key));
}

std::optional<QString> JsonReader::text(const QString &key) const {
    const QJsonValue v = object_.value(key);
    if (absent(v)) {
        return std::nullopt;
    }
    if (!v.isString()) {
        wrongType(key, "text");
    }
    return v.toString();
}

std::optional<qint64> JsonReader::integer(const QString &key) const {
    const QJsonValue v = object_.value(key);
    if (absent(v)) {
        return std::nullopt;
    }
    auto i = jsonInteger(v);
    if (!i) {
        wrongType(key, "an integer");
    }
    return i;
}

std::optional<bool> JsonReader::boolean(const QString &key) const {
    const QJsonValue v = object_.value(key);
    if (absent(v)) {
        return std::nullopt;
    }
    if (!v.isBool()) {
        wrongType(key, "a boolean");
    }
    return v.toBool();
}

std::optional<QJsonArray> JsonReader::list(const QString &key) const {
    const QJsonValue v = object_.value(key);
    if (absent(v)) {
        return std::nullopt;
    }
    if (!v.isArray()) {
        wrongType(key, "a list");
    }
    return v.toArray();
}

std::optional<QJsonObject> JsonReader::object(const QString &key) const {
    const QJsonValue v = object_.value(key);
    if (absent(v)) {
        return std::nullopt;
    }
    if (!v.isObject()) {
        wrongType(key, "an object");
    }
    return v.toObject();
}

QJsonValue optionalJson(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue();
}
QJsonValue optionalJson(const std::optional<qint64> &value) {
    return value ? QJsonValue(*value) : QJsonValue();
}
QJsonValue optionalJson(const std::optional<bool> &value) {
    return value ? QJsonValue(*value) : QJsonValue();
}
QString optionalText(const std::optional<QString> &value) {
    return value ? *value : QStringLiteral("null");
}
QString optionalText(const std::optional<qint64> &value) {
    return value ? QString::number(*value) : QStringLiteral("null");
}
QString optionalText(const std::optional<bool> &value) {
    return value ? (*value ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
}

}  // namespace relvane
