#include "models/chat/message_id.h"

#include "models/chat/chat_json.h"
#include "models/chat/text_form.h"

#include <limits>

MessageId::MessageId(const QJsonValue &value) : value_(value) {
    if (value.isNull() || value.isUndefined()) {
        value_ = QJsonValue();
        return;
    }
    if (value.isString()) {
        kind_ = Kind::text;
        return;
    }
    if (value.isDouble()) {
        const qint64 exact = value.toInteger(std::numeric_limits<qint64>::min());
        if (exact != std::numeric_limits<qint64>::min()) {
            kind_ = Kind::number;
            number_ = exact;
            return;
        }
    }
    kind_ = Kind::other;
}

MessageId MessageId::fromNumber(qint64 number) {
    return MessageId(QJsonValue(number));
}

MessageId MessageId::fromText(const QString &text) {
    return MessageId(QJsonValue(text));
}

std::optional<qint64> MessageId::number() const {
    return kind_ == Kind::number ? std::optional<qint64>(number_) : std::nullopt;
}

QString MessageId::text() const {
    return TextForm::of(value_);
}

bool MessageId::operator==(const MessageId &other) const {
    if (kind_ != other.kind_) {
        return false;
    }
    switch (kind_) {
        case Kind::null:
            return true;
        case Kind::number:
            return number_ == other.number_;
        case Kind::text:
        case Kind::other:
            return value_ == other.value_;
    }
    return false;
}

size_t qHash(const MessageId &id, size_t seed) noexcept {
    switch (id.kind()) {
        case MessageId::Kind::number:
            return qHash(*id.number(), seed);
        case MessageId::Kind::text:
            return qHash(id.toJson().toString(), seed ^ 0x9e3779b9u);
        case MessageId::Kind::other:
            return qHash(id.toJson().toDouble(), seed);
        case MessageId::Kind::null:
            break;
    }
    return seed;
}
