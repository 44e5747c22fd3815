#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <array>
#include <memory>

// Who is typing in one conversation.
struct TypingState {
    bool isTyping = false;
    qint64 id = 0;  // the typing agent's or client's id
    QString name;
    QString type;  // "agent", "client" or empty
    qint64 conversationId = 0;

    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const TypingState &) const = default;
};

// The typing entries by conversation id, as a value with the look of a QHash. The
// entries are spread over buckets shared between copies: a state copy that changes one
// entry copies one small bucket, not every conversation's entry.
class TypingMap {
    static constexpr size_t kBuckets = 32;
    using Bucket = QHash<qint64, TypingState>;
    struct Impl {
        std::array<std::shared_ptr<Bucket>, kBuckets> buckets;
        qsizetype size = 0;
    };

public:
    // Valid while the map it came from is neither changed nor destroyed.
    class const_iterator {
    public:
        qint64 key() const { return it_.key(); }
        const TypingState &value() const { return it_.value(); }
        const TypingState &operator*() const { return it_.value(); }
        const TypingState *operator->() const { return &it_.value(); }
        const_iterator &operator++();
        bool operator==(const const_iterator &other) const {
            return bucket_ == other.bucket_ && (bucket_ == kBuckets || it_ == other.it_);
        }

    private:
        friend class TypingMap;
        const_iterator(const Impl *impl, size_t bucket, Bucket::const_iterator it)
            : impl_(impl), bucket_(bucket), it_(it) {}
        void skipEmptyBuckets();

        const Impl *impl_ = nullptr;
        size_t bucket_ = kBuckets;
        Bucket::const_iterator it_;
    };

    TypingMap();

    qsizetype size() const { return d_->size; }
    bool isEmpty() const { return d_->size == 0; }
    bool contains(qint64 conversationId) const { return bucket(conversationId).contains(conversationId); }
    TypingState value(qint64 conversationId) const { return bucket(conversationId).value(conversationId); }
    const_iterator constFind(qint64 conversationId) const;
    const_iterator cbegin() const;
    const_iterator cend() const { return {d_.get(), kBuckets, {}}; }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }

    void insert(qint64 conversationId, const TypingState &typing);
    bool remove(qint64 conversationId);  // whether there was an entry

    bool operator==(const TypingMap &other) const;

private:
    static size_t bucketOf(qint64 id) { return size_t(quint64(id) % kBuckets); }
    const Bucket &bucket(qint64 id) const { return *d_->buckets[bucketOf(id)]; }
    // The bucket of `id`, owned by this map alone, ready to change.
    Bucket &detachedBucket(qint64 id);

    std::shared_ptr<Impl> d_;  // never changed while another map shares it
};
