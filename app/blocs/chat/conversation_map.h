#pragma once

#include <QHash>
#include <QList>

#include <array>
#include <memory>

#include "models/chat/get_chat_item.h"

// Every loaded conversation by id, as an immutable value. The entries are spread over
// buckets shared between copies, so replacing one conversation copies one small bucket
// and never the whole map. The total of the unread counters is kept on the way.
class ConversationMap {
public:
    ConversationMap();
    static ConversationMap fromList(const QList<GetChatItem> &conversations);  // a later duplicate id wins

    qsizetype size() const { return d_->size; }
    bool isEmpty() const { return d_->size == 0; }
    bool contains(qint64 id) const { return find(id) != nullptr; }
    // The conversation, or null; valid while this map (or a copy) lives.
    const GetChatItem *find(qint64 id) const;
    QList<qint64> ids() const;  // ascending
    QList<GetChatItem> values() const;
    qint64 totalUnreadCount() const { return d_->unreadTotal; }

    template <typename Visit>
    void forEach(Visit &&visit) const {
        for (const auto &bucket : d_->buckets) {
            for (auto it = bucket->cbegin(); it != bucket->cend(); ++it) {
                visit(it.value());
            }
        }
    }

    ConversationMap inserted(const GetChatItem &conversation) const;
    ConversationMap removed(qint64 id) const;

    bool operator==(const ConversationMap &other) const;

private:
    static constexpr size_t kBuckets = 64;
    using Bucket = QHash<qint64, GetChatItem>;
    struct Impl {
        std::array<std::shared_ptr<const Bucket>, kBuckets> buckets;
        qsizetype size = 0;
        qint64 unreadTotal = 0;
    };

    explicit ConversationMap(std::shared_ptr<const Impl> impl) : d_(std::move(impl)) {}
    static size_t bucketOf(qint64 id) { return size_t(quint64(id) % kBuckets); }

    std::shared_ptr<const Impl> d_;
};
