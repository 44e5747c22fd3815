#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace relvane {

// A new version 4 UUID in its usual 36-character text form.
QString newTransactionId();

// The object without members whose value is JSON null (or undefined).
QJsonObject withoutNulls(const QJsonObject &object);

// An integer member that the gateway sends as a JSON number (ids are 64-bit).
std::optional<qint64> jsonInteger(const QJsonValue &value);

QString toJsonText(const QJsonObject &object);
// The decoded object of a gateway frame; an empty frame is "{}". Nothing when the text is
// not a JSON object.
std::optional<QJsonObject> decodeFrame(const QString &text);

// Text form of a JSON value as the gateway client prints it ("null" for null/undefined).
QString jsonValueText(const QJsonValue &value);

}  // namespace relvane
