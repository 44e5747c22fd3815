#include "blocs/chat/chat_state.h"

#include <QJsonArray>

#include <algorithm>

#include "models/chat/text_form.h"

namespace {

QDateTime sortTime(const GetChatItem &conversation) {
    static const QDateTime epoch = QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime);
    const auto &last = conversation->lastMessage;
    return last ? (*last)->createdAt : epoch;
}

template <typename T>
QJsonArray jsonList(const QList<T> &list) {
    QJsonArray array;
    for (const T &element : list) {
        array.append(element.toJson());
    }
    return array;
}

QMap<qint64, TypingState> sortedTyping(const TypingMap &typing) {
    QMap<qint64, TypingState> sorted;
    for (auto it = typing.cbegin(); it != typing.cend(); ++it) {
        sorted.insert(it.key(), it.value());
    }
    return sorted;
}

QJsonValue jsonOrNull(const auto &record) {
    return record ? QJsonValue(record->toJson()) : QJsonValue();
}

}  // namespace

QJsonObject TypingState::toJson() const {
    return {{QStringLiteral("isTyping"), isTyping},
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("type"), type},
            {QStringLiteral("conversationId"), conversationId}};
}

QString TypingState::toString() const {
    return TextForm::Builder("TypingState")
        .add("isTyping", isTyping)
        .add("id", id)
        .add("name", name)
        .add("type", type)
        .add("conversationId", conversationId)
        .str();
}

QList<GetChatItem> ChatState::sortedConversations() const {
    QList<GetChatItem> list = conversations.values();
    std::sort(list.begin(), list.end(), [](const GetChatItem &a, const GetChatItem &b) {
        if (a->isPinned != b->isPinned) {
            return a->isPinned;
        }
        const QDateTime ta = sortTime(a);
        const QDateTime tb = sortTime(b);
        if (ta != tb) {
            return ta > tb;
        }
        return a->id > b->id;  // a fixed order for equal keys
    });
    return list;
}

QList<GetChatMessagesItem> ChatState::uiConversationMessages() const {
    QList<GetChatMessagesItem> list = selectedConversationMessages.toList();
    std::reverse(list.begin(), list.end());
    return list;
}

std::optional<qint64> ChatState::currentSearchHighlightId() const {
    if (!messageSearchActive || messageSearchResults.isEmpty() || messageSearchCurrentIndex < 0 ||
        messageSearchCurrentIndex >= messageSearchResults.size()) {
        return std::nullopt;
    }
    const QJsonValue id = messageSearchResults.at(messageSearchCurrentIndex).value(QStringLiteral("id"));
    return MessageId(id).number();
}

QList<UserPresenceInfo> ChatState::allParticipants() const {
    QList<UserPresenceInfo> participants;
    if (!selectedConversation) {
        return participants;
    }
    auto add = [&](const GetChatParticipantInfo &info, const QString &type) {
        const QString key = presenceKey(info.id, type);
        const auto entry = activeParticipantMap.constFind(key);
        participants.append({type, info.name, key, info.id, entry != activeParticipantMap.cend() && entry->isActive});
    };
    for (const GetChatParticipantInfo &info : (*selectedConversation)->clientParticipantsInfo) {
        add(info, QStringLiteral("client"));
    }
    for (const GetChatParticipantInfo &info : (*selectedConversation)->userParticipantsInfo) {
        add(info, QStringLiteral("agent"));
    }
    return participants;
}

QList<UserPresenceInfo> ChatState::systemParticipantsState(const QList<qint64> &agentIds,
                                                           const QList<qint64> &clientIds, qint64 ownClientId) const {
    QList<UserPresenceInfo> participants;
    auto add = [&](qint64 id, const QString &type) {
        const auto entry = activeParticipantMap.constFind(presenceKey(id, type));
        if (entry != activeParticipantMap.cend()) {
            UserPresenceInfo info = entry.value();
            info.id = id;
            participants.append(info);
        }
    };
    for (const qint64 id : agentIds) {
        add(id, QStringLiteral("agent"));
    }
    for (const qint64 id : clientIds) {
        if (id != ownClientId) {
            add(id, QStringLiteral("client"));
        }
    }
    return participants;
}

QString ChatState::currentChatUserActivity(const Translate &translate, qint64 ownClientId) const {
    const QList<UserPresenceInfo> participants =
        selectedConversation ? systemParticipantsState((*selectedConversation)->userParticipants,
                                                       (*selectedConversation)->clientParticipants, ownClientId)
                             : QList<UserPresenceInfo>();
    if (participants.isEmpty()) {
        return translate(QStringLiteral("offline"));
    }
    if (participants.size() == 1 && !(*selectedConversation)->isGroup) {
        return translate(participants.first().isActive ? QStringLiteral("online") : QStringLiteral("offline"));
    }
    const auto active =
        std::count_if(participants.begin(), participants.end(), [](const UserPresenceInfo &p) { return p.isActive; });
    if (active == 0) {
        return translate(QStringLiteral("offline"));
    }
    return QString::number(active) + QLatin1Char(' ') + translate(QStringLiteral("online"));
}

QJsonObject ChatState::toJson() const {
    QJsonObject typing;
    for (auto it = typingMap.cbegin(); it != typingMap.cend(); ++it) {
        typing.insert(QString::number(it.key()), it.value().toJson());
    }
    QJsonObject conversationsJson;
    conversations.forEach([&](const GetChatItem &c) { conversationsJson.insert(QString::number(c->id), c.toJson()); });
    QJsonObject presence;
    for (auto it = activeParticipantMap.cbegin(); it != activeParticipantMap.cend(); ++it) {
        presence.insert(it.key(), it.value().toJson());
    }
    QJsonArray results;
    for (const QJsonObject &hit : messageSearchResults) {
        results.append(hit);
    }
    return {{QStringLiteral("selectedConversation"), jsonOrNull(selectedConversation)},
            {QStringLiteral("isConversationsLoading"), isConversationsLoading},
            {QStringLiteral("loadingSelectedConversation"), loadingSelectedConversation},
            {QStringLiteral("loadingMoreMessages"), loadingMoreMessages},
            {QStringLiteral("typingMap"), typing},
            {QStringLiteral("selectedConversationMessages"), jsonList(selectedConversationMessages.toList())},
            {QStringLiteral("previousFetchMessages"), jsonList(previousFetchMessages)},
            {QStringLiteral("conversations"), conversationsJson},
            {QStringLiteral("messageOffset"), messageOffset},
            {QStringLiteral("messageLimit"), messageLimit},
            {QStringLiteral("newMessage"), jsonOrNull(newMessage)},
            {QStringLiteral("loadingMessages"), loadingMessages},
            {QStringLiteral("activeParticipantMap"), presence},
            {QStringLiteral("conversationOffset"), conversationOffset},
            {QStringLiteral("conversationLimit"), conversationLimit},
            {QStringLiteral("hasMoreConversations"), hasMoreConversations},
            {QStringLiteral("isLoadingMoreConversations"), isLoadingMoreConversations},
            {QStringLiteral("messageSearchActive"), messageSearchActive},
            {QStringLiteral("messageSearchLoading"), messageSearchLoading},
            {QStringLiteral("messageSearchResults"), results},
            {QStringLiteral("messageSearchCurrentIndex"), messageSearchCurrentIndex}};
}

QString ChatState::toString() const {
    // Threads and lists are summarised: the full form of a long thread helps nobody.
    return TextForm::Builder("ChatState")
        .add("selectedConversation", selectedId())
        .add("isConversationsLoading", isConversationsLoading)
        .add("loadingSelectedConversation", loadingSelectedConversation)
        .add("loadingMoreMessages", loadingMoreMessages)
        .add("typingMap", sortedTyping(typingMap))
        .add("selectedConversationMessages", QString::number(selectedConversationMessages.size()) + " messages")
        .add("previousFetchMessages", QString::number(previousFetchMessages.size()) + " messages")
        .add("conversations", QString::number(conversations.size()) + " conversations")
        .add("messageOffset", messageOffset)
        .add("messageLimit", messageLimit)
        .add("newMessage", newMessage ? newMessage->fields().id.text() : QStringLiteral("null"))
        .add("loadingMessages", loadingMessages)
        .add("activeParticipantMap", activeParticipantMap)
        .add("conversationOffset", conversationOffset)
        .add("conversationLimit", conversationLimit)
        .add("hasMoreConversations", hasMoreConversations)
        .add("isLoadingMoreConversations", isLoadingMoreConversations)
        .add("messageSearchActive", messageSearchActive)
        .add("messageSearchLoading", messageSearchLoading)
        .add("messageSearchResults", QString::number(messageSearchResults.size()) + " hits")
        .add("messageSearchCurrentIndex", messageSearchCurrentIndex)
        .str();
}
