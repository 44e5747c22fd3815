#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>

// The debug text form of the records: "Name(field: value, field: value)".
namespace TextForm {

QString of(const QString &text);
QString of(const QDateTime &date);
QString of(const QJsonValue &value);
QString of(const QJsonObject &object);
inline QString of(bool flag) {
    return flag ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString of(qint64 number) {
    return QString::number(number);
}
inline QString of(int number) {
    return QString::number(number);
}
inline QString of(double number) {
    return QString::number(number);
}

template <typename T>
auto of(const T &record) -> decltype(record.toString());
template <typename T>
QString of(const std::optional<T> &value);
template <typename T>
QString of(const QList<T> &list);
template <typename K, typename V>
QString of(const QMap<K, V> &map);

template <typename T>
auto of(const T &record) -> decltype(record.toString()) {
    return record.toString();
}

template <typename T>
QString of(const std::optional<T> &value) {
    return value ? of(*value) : QStringLiteral("null");
}

template <typename T>
QString of(const QList<T> &list) {
    QStringList parts;
    for (const T &element : list) {
        parts.append(of(element));
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

template <typename K, typename V>
QString of(const QMap<K, V> &map) {
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        parts.append(of(it.key()) + QStringLiteral(": ") + of(it.value()));
    }
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

class Builder {
public:
    explicit Builder(const char *name) : text_(QString::fromLatin1(name) + QLatin1Char('(')) {}

    template <typename T>
    Builder &add(const char *field, const T &value) {
        if (!first_) {
            text_ += QStringLiteral(", ");
        }
        first_ = false;
        text_ += QString::fromLatin1(field) + QStringLiteral(": ") + of(value);
        return *this;
    }

    QString str() const { return text_ + QLatin1Char(')'); }

private:
    QString text_;
    bool first_ = true;
};

}  // namespace TextForm
