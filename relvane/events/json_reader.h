#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace relvane {

// A member of a gateway event has the wrong JSON type.
class EventParseError : public std::runtime_error {
public:
    explicit EventParseError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Strict typed reads of optional members: absent or null gives nothing, a wrong type throws.
class JsonReader {
public:
    explicit JsonReader(const QJsonObject &object) : object_(object) {}

    std::optional<QString> text(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<QJsonArray> list(const QString &key) const;
    std::optional<QJsonObject> object(const QString &key) const;
    // Any JSON type, kept as received (null when absent).
    QJsonValue any(const QString &key) const { return object_.value(key); }
    bool present(const QString &key) const;

private:
    const QJsonObject &object_;
};

// Writes optional members back; absent values are written as JSON null.
QJsonValue optionalJson(const std::optional<QString> &value);
QJsonValue optionalJson(const std::optional<qint64> &value);
QJsonValue optionalJson(const std::optional<bool> &value);
// "null" or the value's text, as text forms print them.
QString optionalText(const std::optional<QString> &value);
QString optionalText(const std::optional<qint64> &value);
QString optionalText(const std::optional<bool> &value);

}  // namespace relvane
