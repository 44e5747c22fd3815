#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Any JSON value (not only objects and arrays) to and from its compact text.
namespace JsonText {

QString encode(const QJsonValue &value);

// Nothing when the text is not exactly one JSON value.
std::optional<QJsonValue> decode(const QString &text);

}  // namespace JsonText
