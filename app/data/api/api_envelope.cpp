#include "data/api/api_envelope.h"

namespace {

[[noreturn]] void shapeError(const char *what, const char *expected) {
    throw ApiShapeError(std::string(what) + " is not " + expected);
}

}  // namespace

namespace ApiEnvelope {

QJsonValue data(const ApiResponse &response) {
    if (!response.data.isObject()) {
        shapeError("the reply body", "a JSON object envelope");
    }
    const QJsonValue value = response.data.toObject().value(QStringLiteral("data"));
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

QJsonObject object(const QJsonValue &value, const char *what) {
    if (!value.isObject()) {
        shapeError(what, "an object");
    }
    return value.toObject();
}

std::optional<QJsonObject> objectOrNull(const QJsonValue &value, const char *what) {
    if (value.isNull() || value.isUndefined()) {
        return std::nullopt;
    }
    return object(value, what);
}

QJsonArray array(const QJsonValue &value, const char *what) {
    if (!value.isArray()) {
        shapeError(what, "a list");
    }
    return value.toArray();
}

QList<QJsonObject> objectList(const QJsonValue &value, const char *what) {
    QList<QJsonObject> list;
    const QJsonArray elements = array(value, what);
    list.reserve(elements.size());
    for (const QJsonValue &element : elements) {
        list.append(object(element, what));
    }
    return list;
}

QString text(const QJsonValue &value, const char *what) {
    if (!value.isString()) {
        shapeError(what, "text");
    }
    return value.toString();
}

std::optional<QString> textOrNull(const QJsonValue &value, const char *what) {
    if (value.isNull() || value.isUndefined()) {
        return std::nullopt;
    }
    return text(value, what);
}

QMap<QString, QJsonObject> objectMap(const QJsonValue &value, const char *what) {
    QMap<QString, QJsonObject> map;
    const QJsonObject source = object(value, what);
    for (auto it = source.begin(); it != source.end(); ++it) {
        map.insert(it.key(), object(it.value(), what));
    }
    return map;
}

QMap<QString, QString> textMap(const QJsonValue &value, const char *what) {
    QMap<QString, QString> map;
    const QJsonObject source = object(value, what);
    for (auto it = source.begin(); it != source.end(); ++it) {
        map.insert(it.key(), text(it.value(), what));
    }
    return map;
}

QJsonObject withoutNulls(const QJsonObject &object) {
    QJsonObject cleaned;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isNull() && !it.value().isUndefined()) {
            cleaned.insert(it.key(), it.value());
        }
    }
    return cleaned;
}

}  // namespace ApiEnvelope
