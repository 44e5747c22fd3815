#include "localization/locales_decoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

#include "data/logger/logger_repository.h"

namespace LocalesDecoding {

namespace {

QString typeName(const QJsonValue &value) {
    switch (value.type()) {
        case QJsonValue::Null:
            return QStringLiteral("Null");
        case QJsonValue::Bool:
            return QStringLiteral("bool");
        case QJsonValue::Double:
            return QStringLiteral("num");
        case QJsonValue::String:
            return QStringLiteral("String");
        case QJsonValue::Array:
            return QStringLiteral("List");
        case QJsonValue::Object:
            return QStringLiteral("Map");
        case QJsonValue::Undefined:
            break;
    }
    return QStringLiteral("undefined");
}

}  // namespace

QJsonValue parseJsonObject(const QString &text) {
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(QChar(0xFEFF))) {
        trimmed = trimmed.mid(1).trimmed();
    }
    if (trimmed.isEmpty()) {
        throw LocalesFormatError(QStringLiteral("Empty JSON payload"));
    }
    // QJsonDocument only takes objects and arrays at the top; wrapping accepts scalars too.
    const QByteArray wrapped = QByteArrayLiteral("[") + trimmed.toUtf8() + QByteArrayLiteral("]");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        throw LocalesFormatError(QStringLiteral("Invalid JSON payload: ") + error.errorString());
    }
    return doc.array().at(0);
}

QJsonValue extractLocalesPayload(const QByteArray &body) {
    QJsonValue decoded;
    try {
        decoded = parseJsonObject(QString::fromUtf8(body));
    } catch (const LocalesFormatError &) {
        return QJsonValue(QString::fromUtf8(body));  // decodeLocalesRoot reports what is wrong with it
    }
    if (decoded.isObject() && decoded.toObject().contains(QStringLiteral("data"))) {
        return decoded.toObject().value(QStringLiteral("data"));
    }
    return decoded;
}

LocalesRoot decodeLocalesRoot(const QJsonValue &payload) {
    const QJsonValue decoded = payload.isString() ? parseJsonObject(payload.toString()) : payload;
    if (!decoded.isObject()) {
        throw LocalesFormatError(QStringLiteral("Invalid locales payload root: ") + typeName(decoded));
    }
    LocalesRoot root;
    const QJsonObject object = decoded.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (std::optional<TranslationMap> table = coerceTranslationMap(it.value())) {
            root.insert(it.key(), std::move(*table));
        }
    }
    return root;
}

std::optional<TranslationMap> coerceTranslationMap(const QJsonValue &value) {
    if (value.isObject()) {
        return stringifyTranslationMap(value.toObject());
    }
    if (!value.isString()) {
        return std::nullopt;
    }
    const QString text = value.toString().trimmed();
    if (!text.startsWith(QLatin1Char('{')) && !text.startsWith(QLatin1Char('['))) {
        return std::nullopt;
    }
    try {
        const QJsonValue nested = parseJsonObject(text);
        if (nested.isObject()) {
            return stringifyTranslationMap(nested.toObject());
        }
    } catch (const std::exception &e) {
        LoggerRepository::instance().warning(QStringLiteral("Could not decode nested locale JSON string: ") +
                                             QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

TranslationMap stringifyTranslationMap(const QJsonObject &object) {
    TranslationMap map;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue value = it.value();
        if (value.isNull() || value.isUndefined() || value.isObject() || value.isArray()) {
            continue;
        }
        map.insert(it.key(), valueText(value));
    }
    return map;
}

QString valueText(const QJsonValue &value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double: {
            const double number = value.toDouble();
            if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.0e15) {
                return QString::number(static_cast<qint64>(number));
            }
            return QString::number(number, 'g', QLocale::FloatingPointShortest);
        }
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        case QJsonValue::Undefined:
            break;
    }
    return QString();
}

QByteArray encodeLocalesRoot(const LocalesRoot &root) {
    QJsonObject object;
    for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
        QJsonObject table;
        for (auto entry = it->constBegin(); entry != it->constEnd(); ++entry) {
            table.insert(entry.key(), entry.value());
        }
        object.insert(it.key(), table);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace LocalesDecoding
