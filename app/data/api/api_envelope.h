#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "data/api/api_exceptions.h"

// Reading the backend's reply envelope {"data": ...}. A reply of another shape than
// the endpoint promises fails with ApiShapeError, which no mapping turns into an API
// exception (it is a programming or server fault, not a transport failure).
namespace ApiEnvelope {

// The "data" member (null when absent); the body must be a JSON object.
QJsonValue data(const ApiResponse &response);

QJsonObject object(const QJsonValue &value, const char *what);
std::optional<QJsonObject> objectOrNull(const QJsonValue &value, const char *what);
QJsonArray array(const QJsonValue &value, const char *what);
QList<QJsonObject> objectList(const QJsonValue &value, const char *what);
QString text(const QJsonValue &value, const char *what);
std::optional<QString> textOrNull(const QJsonValue &value, const char *what);
QMap<QString, QJsonObject> objectMap(const QJsonValue &value, const char *what);
QMap<QString, QString> textMap(const QJsonValue &value, const char *what);

// A JSON object without its null-valued members.
QJsonObject withoutNulls(const QJsonObject &object);

}  // namespace ApiEnvelope
