#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QString>

#include <optional>

// A message id as the records keep it: a number from the server, a text for a message
// still waiting for its echo (the temporary id), or null. Equality follows the JSON
// value: 5 and 5.0 are the same id, 5 and "5" are not.
class MessageId {
public:
    enum class Kind { null, number, text, other };

    MessageId() = default;
    explicit MessageId(const QJsonValue &value);
    static MessageId fromNumber(qint64 number);
    static MessageId fromText(const QString &text);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::null; }
    std::optional<qint64> number() const;
    // The id's text form: the decimal text of a number, a text as it is.
    QString text() const;
    QJsonValue toJson() const { return value_; }

    bool operator==(const MessageId &other) const;
    bool operator==(qint64 number) const { return kind_ == Kind::number && number_ == number; }

private:
    QJsonValue value_;
    Kind kind_ = Kind::null;
    qint64 number_ = 0;
};

size_t qHash(const MessageId &id, size_t seed = 0) noexcept;
