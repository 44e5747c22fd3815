#include "blocs/chat/chat_event.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

#include "models/chat/chat_json.h"

namespace {
constexpr const char *kRecord = "eventData";
}

std::optional<qint64> normalizeConversationId(const QJsonValue &value) {
    if (value.isDouble()) {
        return ChatJson::integerOf(value);
    }
    if (value.isString()) {
        bool ok = false;
        const QString text = value.toString();
        const qint64 id = text.toLongLong(&ok, 10);
        if (ok && text.trimmed() == text) {
            return id;
        }
    }
    return std::nullopt;
}

ChatEvent ChatEvent::decode(const QByteArray &utf8) {
    // The JSON reader refuses malformed UTF-8 itself.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        throw ChatRecordError("publication is not a JSON object");
    }
    const QJsonObject root = document.object();
    ChatEvent event;
    const QJsonValue name = root.value(QStringLiteral("event"));
    if (!name.isString()) {
        throw ChatRecordError("publication has no \"event\" text");
    }
    event.name_ = name.toString();
    const QJsonValue data = root.value(QStringLiteral("eventData"));
    if (!data.isObject()) {
        throw ChatRecordError("publication has no \"eventData\" object");
    }
    event.data_ = data.toObject();
    const QJsonValue conversation = event.data_.value(kConversationId);
    event.hasConversationId_ = !conversation.isUndefined() && !conversation.isNull();
    event.conversationId_ = normalizeConversationId(conversation);
    using namespace ChatJson;
    event.mentions_ =
        readMentions(optionalArray(event.data_, QStringLiteral("mentions"), kRecord).value_or(QJsonArray()),
                     QStringLiteral("mentions"), kRecord);
    event.statuses_ = readMessageStatuses(
        optionalArray(event.data_, QStringLiteral("messagesStatus"), kRecord).value_or(QJsonArray()));
    if (const auto last = optionalObject(event.data_, QStringLiteral("lastMessage"), kRecord)) {
        event.lastMessage_ = GetChatMessagesItem::fromJson(*last);
    }
    return event;
}

bool ChatEvent::has(const QString &key) const {
    const QJsonValue value = data_.value(key);
    return !value.isUndefined() && !value.isNull();
}

std::optional<QString> ChatEvent::text(const QString &key) const {
    return ChatJson::optionalText(data_, key, kRecord);
}

std::optional<qint64> ChatEvent::integer(const QString &key) const {
    return ChatJson::optionalInteger(data_, key, kRecord);
}

QString ChatEvent::describeMembers() const {
    return QStringLiteral("(") + QString::number(data_.size()) + QStringLiteral(" members)");
}
