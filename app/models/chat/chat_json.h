#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <QVarLengthArray>

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string_view>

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

// The member names one kind of record reads, made once per kind.
class MemberTable {
public:
    template <std::size_t N>
    explicit MemberTable(const std::array<std::string_view, N> &names) {
        keys_.reserve(qsizetype(N));
        latin1Keys_.reserve(qsizetype(N));
        indexes_.reserve(qsizetype(N));
        for (const std::string_view name : names) {
            keys_.append(QString::fromLatin1(name.data(), qsizetype(name.size())));
            latin1Keys_.append(QByteArray(name.data(), qsizetype(name.size())));
            indexes_.insert(keys_.constLast(), keys_.size() - 1);
        }
    }

    qsizetype size() const { return keys_.size(); }
    const QString &key(qsizetype index) const { return keys_[index]; }
    QLatin1StringView latin1Key(qsizetype index) const { return QLatin1StringView(latin1Keys_[index]); }
    // The position of a member name, or -1 for a name the record does not read.
    qsizetype indexOf(const QString &name) const { return indexes_.value(name, -1); }

private:
    QStringList keys_;              // in the order the record names them
    QList<QByteArray> latin1Keys_;  // the same, as the Latin-1 the object's lookup compares without copying
    QHash<QString, qsizetype> indexes_;
};

// The index of `name` in a record's member names, at compile time: a name that is not
// in the list does not compile.
template <std::size_t N>
consteval qsizetype memberIndex(const std::array<std::string_view, N> &names, std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return qsizetype(i);
        }
    }
    throw "not a member of this record";
}

// A record's members picked from its object once, by their positions in the record's
// table. A member the object lacks is undefined, as QJsonObject::value gives it.
class Members {
public:
    Members(const QJsonObject &json, const MemberTable &table);

    const QJsonValue &value(qsizetype index) const { return values_[index]; }
    const QString &key(qsizetype index) const { return table_.key(index); }

private:
    const MemberTable &table_;
    QVarLengthArray<QJsonValue, 32> values_;
};

// The readers above, for the member at `index` of a picked record.
QString requireText(const Members &members, qsizetype index, const char *record);
std::optional<QString> optionalText(const Members &members, qsizetype index, const char *record);
qint64 requireInteger(const Members &members, qsizetype index, const char *record);
std::optional<qint64> optionalInteger(const Members &members, qsizetype index, const char *record);
bool requireBool(const Members &members, qsizetype index, const char *record);
bool optionalBool(const Members &members, qsizetype index, bool fallback, const char *record);
double optionalDouble(const Members &members, qsizetype index, double fallback, const char *record);
QJsonObject requireObject(const Members &members, qsizetype index, const char *record);
std::optional<QJsonObject> optionalObject(const Members &members, qsizetype index, const char *record);
std::optional<QJsonArray> optionalArray(const Members &members, qsizetype index, const char *record);
QDateTime requireDate(const Members &members, qsizetype index, const char *record);
std::optional<QDateTime> optionalDate(const Members &members, qsizetype index, const char *record);

// Writers for nullable members.
QJsonValue textOrNull(const std::optional<QString> &text);
QJsonValue integerOrNull(const std::optional<qint64> &number);
QJsonValue dateOrNull(const std::optional<QDateTime> &date);

}  // namespace ChatJson
