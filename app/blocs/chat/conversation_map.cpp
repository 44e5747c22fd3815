#include "blocs/chat/conversation_map.h"

#include <algorithm>

ConversationMap::ConversationMap() {
    static const std::shared_ptr<const Impl> empty = [] {
        auto impl = std::make_shared<Impl>();
        const auto bucket = std::make_shared<const Bucket>();
        impl->buckets.fill(bucket);
        return std::shared_ptr<const Impl>(std::move(impl));
    }();
    d_ = empty;
}

ConversationMap ConversationMap::fromList(const QList<GetChatItem> &conversations) {
    std::array<Bucket, kBuckets> buckets;
    for (const GetChatItem &conversation : conversations) {
        buckets[bucketOf(conversation->id)].insert(conversation->id, conversation);
    }
    auto impl = std::make_shared<Impl>();
    for (size_t b = 0; b < kBuckets; ++b) {
        impl->size += buckets[b].size();
        for (const GetChatItem &conversation : std::as_const(buckets[b])) {
            impl->unreadTotal += conversation->unreadCount;
        }
        impl->buckets[b] = std::make_shared<const Bucket>(std::move(buckets[b]));
    }
    return ConversationMap(std::move(impl));
}

const GetChatItem *ConversationMap::find(qint64 id) const {
    const Bucket &bucket = *d_->buckets[bucketOf(id)];
    const auto it = bucket.constFind(id);
    return it == bucket.cend() ? nullptr : &it.value();
}

QList<qint64> ConversationMap::ids() const {
    QList<qint64> ids;
    ids.reserve(d_->size);
    for (const auto &bucket : d_->buckets) {
        for (auto it = bucket->cbegin(); it != bucket->cend(); ++it) {
            ids.append(it.key());
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<GetChatItem> ConversationMap::values() const {
    QList<GetChatItem> values;
    values.reserve(d_->size);
    forEach([&](const GetChatItem &conversation) { values.append(conversation); });
    return values;
}

ConversationMap ConversationMap::inserted(const GetChatItem &conversation) const {
    const size_t b = bucketOf(conversation->id);
    auto bucket = std::make_shared<Bucket>(*d_->buckets[b]);
    auto impl = std::make_shared<Impl>(*d_);
    const auto old = bucket->constFind(conversation->id);
    if (old != bucket->cend()) {
        impl->unreadTotal -= old.value()->unreadCount;
    } else {
        ++impl->size;
    }
    impl->unreadTotal += conversation->unreadCount;
    bucket->insert(conversation->id, conversation);
    impl->buckets[b] = std::move(bucket);
    return ConversationMap(std::move(impl));
}

ConversationMap ConversationMap::removed(qint64 id) const {
    const GetChatItem *old = find(id);
    if (old == nullptr) {
        return *this;
    }
    const size_t b = bucketOf(id);
    auto impl = std::make_shared<Impl>(*d_);
    impl->unreadTotal -= (*old)->unreadCount;
    --impl->size;
    auto bucket = std::make_shared<Bucket>(*d_->buckets[b]);
    bucket->remove(id);
    impl->buckets[b] = std::move(bucket);
    return ConversationMap(std::move(impl));
}

bool ConversationMap::operator==(const ConversationMap &other) const {
    if (d_ == other.d_) {
        return true;
    }
    if (d_->size != other.d_->size) {
        return false;
    }
    for (size_t b = 0; b < kBuckets; ++b) {
        if (d_->buckets[b] != other.d_->buckets[b] && *d_->buckets[b] != *other.d_->buckets[b]) {
            return false;
        }
    }
    return true;
}
