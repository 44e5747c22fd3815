#pragma once

#include <QList>

#include "blocs/chat/shared_bucket_map.h"
#include "models/chat/get_chat_item.h"

// Every loaded conversation by id, as an immutable value. Replacing one conversation
// copies one small bucket and never the whole map (see SharedBucketMap). The total of
// the unread counters is kept on the way.
class ConversationMap {
public:
    ConversationMap() = default;
    static ConversationMap fromList(const QList<GetChatItem> &conversations);  // a later duplicate id wins

    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    bool contains(qint64 id) const { return entries_.contains(id); }
    // The conversation, or null; valid while this map (or a copy) lives.
    const GetChatItem *find(qint64 id) const { return entries_.find(id); }
    QList<qint64> ids() const;  // ascending
    QList<GetChatItem> values() const;
    qint64 totalUnreadCount() const { return unreadTotal_; }

    template <typename Visit>
    void forEach(Visit &&visit) const {
        for (const GetChatItem &conversation : entries_) {
            visit(conversation);
        }
    }

    ConversationMap inserted(const GetChatItem &conversation) const;
    ConversationMap removed(qint64 id) const;

    // The unread total follows from the entries.
    bool operator==(const ConversationMap &other) const { return entries_ == other.entries_; }

private:
    SharedBucketMap<GetChatItem, 64> entries_;
    qint64 unreadTotal_ = 0;
};
