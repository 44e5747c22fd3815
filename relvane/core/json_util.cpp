#include "relvane/core/json_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>

namespace relvane {

QString newTransactionId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QJsonObject withoutNulls(const QJsonObject &object) {
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isNull() && !it.value().isUndefined()) {
            out.insert(it.key(), it.value());
        }
    }
    return out;
}

std::optional<qint64> jsonInteger(const QJsonValue &value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    // QJsonValue keeps integers up to 2^63 exactly through toInteger.
    const double d = value.toDouble();
    if (!std::isfinite(d) || std::trunc(d) != d) {
        return std::nullopt;
    }
    return value.toInteger();
}

QString toJsonText(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::optional<QJsonObject> decodeFrame(const QString &text) {
    if (text.trimmed().isEmpty()) {
        return QJsonObject();
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    return doc.object();
}

QString jsonValueText(const QJsonValue &value) {
    switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double: {
            if (auto i = jsonInteger(value)) {
                return QString::number(*i);
            }
            return QString::number(value.toDouble());
        }
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

}  // namespace relvane
