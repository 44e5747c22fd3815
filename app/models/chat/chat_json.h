#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A backend record that does not have the shape its reader expects: a required key
// is missing or a value has the wrong JSON type. The whole reply that held it fails.
class ChatRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict readers for the chat records. "Optional" members accept an absent key or
// null; anything else of the wrong type is an error, as is a missing required one.
namespace ChatJson {

[[noreturn]] void fail(const char *record, const QString &key, const char *expected);

// A JSON number as a 64-bit integer, any fraction truncated; nothing for another type.
std::optional<qint64> integerOf(const QJsonValue &value);

QString requireText(const QJsonObject &json, const QString &key, const char *record);
std::optional<QString> optionalText(const QJsonObject &json, const QString &key, const char *record);
qint64 requireInteger(const QJsonObject &json, const QString &key, const char *record);
std::optional<qint64> optionalInteger(const QJsonObject &json, const QString &key, const char *record);
bool requireBool(const QJsonObject &json, const QString &key, const char *record);
bool optionalBool(const QJsonObject &json, const QString &key, bool fallback, const char *record);
double optionalDouble(const QJsonObject &json, const QString &key, double fallback, const char *record);
QJsonObject requireObject(const QJsonObject &json, const QString &key, const char *record);
std::optional<QJsonObject> optionalObject(const QJsonObject &json, const QString &key, const char *record);
QJsonArray requireArray(const QJsonObject &json, const QString &key, const char *record);
std::optional<QJsonArray> optionalArray(const QJsonObject &json, const QString &key, const char *record);
// A nested object of a list or map; anything else is an error.
QJsonObject objectElement(const QJsonValue &value, const QString &key, const char *record);

QList<qint64> integerList(const QJsonArray &array, const QString &key, const char *record);
QStringList textList(const QJsonArray &array, const QString &key, const char *record);

// Dates read through the UTC converter.
QDateTime requireDate(const QJsonObject &json, const QString &key, const char *record);
std::optional<QDateTime> optionalDate(const QJsonObject &json, const QString &key, const char *record);

// Writers for nullable members.
QJsonValue textOrNull(const std::optional<QString> &text);
QJsonValue integerOrNull(const std::optional<qint64> &number);
QJsonValue dateOrNull(const std::optional<QDateTime> &date);

}  // namespace ChatJson
