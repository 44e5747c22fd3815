#include "models/chat/text_form.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

#include "models/chat/utc_date_time_converter.h"

namespace TextForm {

QString of(const QString &text) {
    return text;
}

QString of(const QDateTime &date) {
    return UtcDateTimeConverter::toIsoText(date);
}

QString of(const QJsonValue &value) {
    if (value.isObject()) {
        return of(value.toObject());
    }
    if (value.isArray()) {
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    }
    if (value.isString()) {
        return value.toString();
    }
    if (value.isBool()) {
        return of(value.toBool());
    }
    if (value.isDouble()) {
        const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
        return exact != std::numeric_limits<qint64>::min() ? QString::number(exact) : QString::number(value.toDouble());
    }
    return QStringLiteral("null");
}

QString of(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace TextForm
