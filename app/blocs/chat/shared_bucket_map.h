#pragma once

#include <QHash>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <memory>

// A map of qint64 keys with value semantics and cheap copies: the entries are spread
// over a fixed number of buckets that copies share, and a change copies the one bucket
// it touches (and the small bucket table), never the whole map. Copy on write is
// decided by ownership counts, so a map and its copies stay on one thread.
template <typename Value, std::size_t kBuckets>
class SharedBucketMap {
    using Bucket = QHash<qint64, Value>;
    struct Impl {
        std::array<std::shared_ptr<Bucket>, kBuckets> buckets;
        qsizetype size = 0;
    };

public:
    // Valid while the map it came from is neither changed nor destroyed.
    class const_iterator {
    public:
        qint64 key() const { return it_.key(); }
        const Value &value() const { return it_.value(); }
        const Value &operator*() const { return it_.value(); }
        const Value *operator->() const { return &it_.value(); }
        const_iterator &operator++() {
            ++it_;
            if (it_ == impl_->buckets[bucket_]->cend()) {
                ++bucket_;
                skipEmptyBuckets();
            }
            return *this;
        }
        bool operator==(const const_iterator &other) const {
            return bucket_ == other.bucket_ && (bucket_ == kBuckets || it_ == other.it_);
        }

    private:
        friend class SharedBucketMap;
        const_iterator(const Impl *impl, std::size_t bucket, typename Bucket::const_iterator it)
            : impl_(impl), bucket_(bucket), it_(it) {}
        void skipEmptyBuckets() {
            while (bucket_ < kBuckets && impl_->buckets[bucket_]->isEmpty()) {
                ++bucket_;
            }
            it_ = bucket_ < kBuckets ? impl_->buckets[bucket_]->cbegin() : typename Bucket::const_iterator();
        }

        const Impl *impl_ = nullptr;
        std::size_t bucket_ = kBuckets;
        typename Bucket::const_iterator it_;
    };

    SharedBucketMap() : d_(emptyImpl()) {}

    qsizetype size() const { return d_->size; }
    bool isEmpty() const { return d_->size == 0; }
    bool contains(qint64 key) const { return bucket(key).contains(key); }
    Value value(qint64 key) const { return bucket(key).value(key); }
    // The entry, or null; valid while this map is neither changed nor destroyed.
    const Value *find(qint64 key) const {
        const Bucket &b = bucket(key);
        const auto it = b.constFind(key);
        return it == b.cend() ? nullptr : &it.value();
    }
    const_iterator constFind(qint64 key) const {
        const std::size_t b = bucketOf(key);
        const auto found = d_->buckets[b]->constFind(key);
        return found == d_->buckets[b]->cend() ? cend() : const_iterator(d_.get(), b, found);
    }
    const_iterator cbegin() const {
        const_iterator it(d_.get(), 0, {});
        it.skipEmptyBuckets();
        return it;
    }
    const_iterator cend() const { return {d_.get(), kBuckets, {}}; }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }

    void insert(qint64 key, const Value &value) {
        Bucket &target = detachedBucket(key);
        const qsizetype before = target.size();
        target.insert(key, value);
        d_->size += target.size() - before;
    }
    bool remove(qint64 key) {  // whether there was an entry
        if (!contains(key)) {
            return false;
        }
        detachedBucket(key).remove(key);
        --d_->size;
        return true;
    }

    bool operator==(const SharedBucketMap &other) const {
        if (d_ == other.d_) {
            return true;
        }
        if (d_->size != other.d_->size) {
            return false;
        }
        for (std::size_t b = 0; b < kBuckets; ++b) {
            if (d_->buckets[b] != other.d_->buckets[b] && *d_->buckets[b] != *other.d_->buckets[b]) {
                return false;
            }
        }
        return true;
    }

private:
    static std::size_t bucketOf(qint64 key) { return std::size_t(quint64(key) % kBuckets); }
    const Bucket &bucket(qint64 key) const { return *d_->buckets[bucketOf(key)]; }

    // The bucket of `key`, owned by this map alone, ready to change.
    Bucket &detachedBucket(qint64 key) {
        if (d_.use_count() != 1) {
            d_ = std::make_shared<Impl>(*d_);
        }
        std::shared_ptr<Bucket> &slot = d_->buckets[bucketOf(key)];
        if (slot.use_count() != 1) {
            slot = std::make_shared<Bucket>(*slot);
        }
        return *slot;
    }

    // Every empty map shares one table of one empty bucket; the first change copies it.
    static const std::shared_ptr<Impl> &emptyImpl() {
        static const std::shared_ptr<Impl> empty = [] {
            auto impl = std::make_shared<Impl>();
            impl->buckets.fill(std::make_shared<Bucket>());
            return impl;
        }();
        return empty;
    }

    std::shared_ptr<Impl> d_;  // never changed while another map shares it
};
