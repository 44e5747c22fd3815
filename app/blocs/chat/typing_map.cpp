#include "blocs/chat/typing_map.h"

TypingMap::TypingMap() {
    static const std::shared_ptr<Impl> empty = [] {
        auto impl = std::make_shared<Impl>();
        impl->buckets.fill(std::make_shared<Bucket>());
        return impl;
    }();
    d_ = empty;
}

TypingMap::const_iterator &TypingMap::const_iterator::operator++() {
    ++it_;
    if (it_ == impl_->buckets[bucket_]->cend()) {
        ++bucket_;
        skipEmptyBuckets();
    }
    return *this;
}

void TypingMap::const_iterator::skipEmptyBuckets() {
    while (bucket_ < kBuckets && impl_->buckets[bucket_]->isEmpty()) {
        ++bucket_;
    }
    it_ = bucket_ < kBuckets ? impl_->buckets[bucket_]->cbegin() : Bucket::const_iterator();
}

TypingMap::const_iterator TypingMap::cbegin() const {
    const_iterator it(d_.get(), 0, {});
    it.skipEmptyBuckets();
    return it;
}

TypingMap::const_iterator TypingMap::constFind(qint64 conversationId) const {
    const size_t b = bucketOf(conversationId);
    const auto found = d_->buckets[b]->constFind(conversationId);
    return found == d_->buckets[b]->cend() ? cend() : const_iterator(d_.get(), b, found);
}

TypingMap::Bucket &TypingMap::detachedBucket(qint64 id) {
    if (d_.use_count() != 1) {
        d_ = std::make_shared<Impl>(*d_);
    }
    std::shared_ptr<Bucket> &slot = d_->buckets[bucketOf(id)];
    if (slot.use_count() != 1) {
        slot = std::make_shared<Bucket>(*slot);
    }
    return *slot;
}

void TypingMap::insert(qint64 conversationId, const TypingState &typing) {
    Bucket &target = detachedBucket(conversationId);
    const qsizetype before = target.size();
    target.insert(conversationId, typing);
    d_->size += target.size() - before;
}

bool TypingMap::remove(qint64 conversationId) {
    if (!contains(conversationId)) {
        return false;
    }
    detachedBucket(conversationId).remove(conversationId);
    --d_->size;
    return true;
}

bool TypingMap::operator==(const TypingMap &other) const {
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
