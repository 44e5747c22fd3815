#include "blocs/chat/conversation_map.h"

#include <algorithm>

ConversationMap ConversationMap::fromList(const QList<GetChatItem> &conversations) {
    ConversationMap map;
    for (const GetChatItem &conversation : conversations) {
        if (const GetChatItem *old = map.entries_.find(conversation->id)) {
            map.unreadTotal_ -= (*old)->unreadCount;
        }
        map.unreadTotal_ += conversation->unreadCount;
        map.entries_.insert(conversation->id, conversation);
    }
    return map;
}

QList<qint64> ConversationMap::ids() const {
    QList<qint64> ids;
    ids.reserve(entries_.size());
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        ids.append(it.key());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<GetChatItem> ConversationMap::values() const {
    QList<GetChatItem> values;
    values.reserve(entries_.size());
    forEach([&](const GetChatItem &conversation) { values.append(conversation); });
    return values;
}

ConversationMap ConversationMap::inserted(const GetChatItem &conversation) const {
    ConversationMap next = *this;
    if (const GetChatItem *old = find(conversation->id)) {
        next.unreadTotal_ -= (*old)->unreadCount;
    }
    next.unreadTotal_ += conversation->unreadCount;
    next.entries_.insert(conversation->id, conversation);
    return next;
}

ConversationMap ConversationMap::removed(qint64 id) const {
    const GetChatItem *old = find(id);
    if (old == nullptr) {
        return *this;
    }
    ConversationMap next = *this;
    next.unreadTotal_ -= (*old)->unreadCount;
    next.entries_.remove(id);
    return next;
}
