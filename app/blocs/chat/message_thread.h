#pragma once

#include <QList>

#include <memory>
#include <optional>
#include <vector>

#include "models/chat/get_chat_messages_item.h"

// The thread of the open conversation: messages oldest first, as an immutable value.
// It is stored in chunks shared between copies, so a state copy costs one pointer and
// changing one message copies one chunk, never the whole thread. Each chunk knows the
// range of its ids, so finding a message by id looks into few chunks.
class MessageThread {
public:
    MessageThread();
    static MessageThread fromList(const QList<GetChatMessagesItem> &messages);

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    const GetChatMessagesItem &at(qsizetype index) const;
    QList<GetChatMessagesItem> toList() const;

    template <typename Visit>
    void forEach(Visit &&visit) const {
        for (const auto &chunk : d_->chunks) {
            for (const GetChatMessagesItem &message : chunk->items) {
                visit(message);
            }
        }
    }

    bool containsId(const MessageId &id) const;
    // The first message with this id, oldest first.
    std::optional<GetChatMessagesItem> findById(const MessageId &id) const;
    // Positions of the messages with this id, ascending.
    QList<qsizetype> positionsOf(const MessageId &id) const;

    // A copy in which `change` replaces every message with this id.
    template <typename Change>
    MessageThread updatedWhereId(const MessageId &id, Change &&change) const {
        MessageThread result = *this;
        for (const qsizetype position : positionsOf(id)) {
            result = result.replacedAt(position, change(at(position)));
        }
        return result;
    }
    MessageThread replacedAt(qsizetype index, const GetChatMessagesItem &message) const;
    // Inserted in creation-time order, after the messages of the same time (among
    // those, server ids ascending).
    MessageThread insertedByTime(const GetChatMessagesItem &message) const;
    MessageThread withoutId(const MessageId &id) const;
    // Every message through `change`; rebuilds the thread.
    template <typename Change>
    MessageThread mapped(Change &&change) const {
        QList<GetChatMessagesItem> all;
        all.reserve(size());
        forEach([&](const GetChatMessagesItem &message) { all.append(change(message)); });
        return fromList(all);
    }

    bool operator==(const MessageThread &other) const;

    // How many messages at the start (the end) both threads hold in the very same shared
    // chunks: those are equal without a look at them. List views compare from there.
    qsizetype sharedHead(const MessageThread &other) const;
    qsizetype sharedTail(const MessageThread &other) const;

private:
    // Numeric ids grow with time, so a chunk's id range rules most chunks out at once.
    struct Chunk {
        QList<GetChatMessagesItem> items;
        qint64 minNumber = 0;
        qint64 maxNumber = -1;     // below minNumber: no numeric id
        bool hasOtherIds = false;  // text (temporary), null or fractional ids
        bool mayHold(const MessageId &id) const;
    };
    struct Impl {
        std::vector<std::shared_ptr<const Chunk>> chunks;
        std::vector<qsizetype> starts;  // position of each chunk's first message
        qsizetype size = 0;
    };

    explicit MessageThread(std::shared_ptr<const Impl> impl) : d_(std::move(impl)) {}
    static std::shared_ptr<const Impl> build(std::vector<std::shared_ptr<const Chunk>> chunks);
    static std::shared_ptr<const Chunk> makeChunk(QList<GetChatMessagesItem> items);
    std::pair<size_t, qsizetype> locate(qsizetype index) const;

    std::shared_ptr<const Impl> d_;
};
