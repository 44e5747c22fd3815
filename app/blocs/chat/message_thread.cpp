/*
 * Stores a thread of messages as an immutable list of shared chunks. Copying a thread copies one
 * pointer, and each change builds a new Impl that reuses every chunk it did not touch. starts
 * holds each chunk's first index, which locate searches to map a flat index to a chunk and offset.
 * Each chunk records the range of numbered ids it holds so id lookups can skip it. Comparisons and
 * sharedHead/sharedTail test chunks by pointer before comparing items.
 */
#include "blocs/chat/message_thread.h"

#include <algorithm>

namespace {
constexpr qsizetype kChunkSize = 64;      // chunks built from a list
// Insertion lets a chunk grow up to 128 items; at 129 it splits into 64 and 65, back near the size
// fromList uses.
constexpr qsizetype kMaxChunkSize = 128;  // a chunk that grows past this is split in two
// Creation time; messages of the same time in the order the server numbered them,
// and a message still waiting for its number after those.
bool sentBefore(const GetChatMessagesItem &a, const GetChatMessagesItem &b) {
    if (a->createdAt != b->createdAt) {
        return a->createdAt < b->createdAt;
    }
    const std::optional<qint64> ia = a->id.number();
    const std::optional<qint64> ib = b->id.number();
    // Numbered ids sort before unnumbered ones. Two unnumbered messages with the same time compare
    // equal, so neither comes before the other.
    return ia && (!ib || *ia < *ib);
}

}  // namespace

bool MessageThread::Chunk::mayHold(const MessageId &id) const {
    const std::optional<qint64> number = id.number();
    // A filter only: true means the id could be here, not that it is. Unnumbered ids can only be
    // in chunks that hold at least one unnumbered message.
    return number ? (*number >= minNumber && *number <= maxNumber) : hasOtherIds;
}

MessageThread::MessageThread() {
    // Every default thread shares one empty Impl, so any two of them are equal by pointer.
    static const std::shared_ptr<const Impl> empty = std::make_shared<const Impl>();
    d_ = empty;
}

std::shared_ptr<const MessageThread::Chunk> MessageThread::makeChunk(QList<GetChatMessagesItem> items) {
    auto chunk = std::make_shared<Chunk>();
    chunk->items = std::move(items);
    bool anyNumber = false;
    for (const GetChatMessagesItem &message : std::as_const(chunk->items)) {
        if (const std::optional<qint64> number = message->id.number()) {
            // The first numbered id sets both bounds; later ones widen them.
            chunk->minNumber = anyNumber ? std::min(chunk->minNumber, *number) : *number;
            chunk->maxNumber = anyNumber ? std::max(chunk->maxNumber, *number) : *number;
            anyNumber = true;
        } else {
            chunk->hasOtherIds = true;
        }
    }
    return chunk;
}

std::shared_ptr<const MessageThread::Impl> MessageThread::build(std::vector<std::shared_ptr<const Chunk>> chunks) {
    auto impl = std::make_shared<Impl>();
    impl->chunks.reserve(chunks.size());
    impl->starts.reserve(chunks.size());
    for (auto &chunk : chunks) {
        // Empty chunks are dropped so locate never maps an index into one.
        if (chunk->items.isEmpty()) {
            continue;
        }
        // starts are running totals: chunk sizes 64, 64 and 10 give starts 0, 64, 128 and a size
        // of 138.
        impl->starts.push_back(impl->size);
        impl->size += chunk->items.size();
        impl->chunks.push_back(std::move(chunk));
    }
    return impl;
}

MessageThread MessageThread::fromList(const QList<GetChatMessagesItem> &messages) {
    std::vector<std::shared_ptr<const Chunk>> chunks;
    // 150 messages become chunks of 64, 64 and 22.
    for (qsizetype start = 0; start < messages.size(); start += kChunkSize) {
        chunks.push_back(makeChunk(messages.mid(start, kChunkSize)));
    }
    return MessageThread(build(std::move(chunks)));
}

qsizetype MessageThread::size() const {
    return d_->size;
}

std::pair<size_t, qsizetype> MessageThread::locate(qsizetype index) const {
    Q_ASSERT(index >= 0 && index < d_->size);
    // The last start not above index picks the chunk. With starts 0, 64, 128, index 70 stops at
    // 128 in position 2, giving chunk 1, offset 6.
    const auto after = std::upper_bound(d_->starts.begin(), d_->starts.end(), index);
    const size_t chunk = size_t(after - d_->starts.begin()) - 1;
    return {chunk, index - d_->starts[chunk]};
}

const GetChatMessagesItem &MessageThread::at(qsizetype index) const {
    const auto [chunk, offset] = locate(index);
    return d_->chunks[chunk]->items[offset];
}

QList<GetChatMessagesItem> MessageThread::toList() const {
    QList<GetChatMessagesItem> all;
    all.reserve(size());
    forEach([&](const GetChatMessagesItem &message) { all.append(message); });
    return all;
}

bool MessageThread::containsId(const MessageId &id) const {
    for (const auto &chunk : d_->chunks) {
        if (chunk->mayHold(id) &&
            std::any_of(chunk->items.cbegin(), chunk->items.cend(), [&](const auto &m) { return m->id == id; })) {
            return true;
        }
    }
    return false;
}

std::optional<GetChatMessagesItem> MessageThread::findById(const MessageId &id) const {
    for (const auto &chunk : d_->chunks) {
        if (!chunk->mayHold(id)) {
            continue;
        }
        for (const GetChatMessagesItem &message : chunk->items) {
            if (message->id == id) {
                return message;
            }
        }
    }
    return std::nullopt;
}

QList<qsizetype> MessageThread::positionsOf(const MessageId &id) const {
    QList<qsizetype> positions;
    for (size_t c = 0; c < d_->chunks.size(); ++c) {
        const Chunk &chunk = *d_->chunks[c];
        if (!chunk.mayHold(id)) {
            continue;
        }
        for (qsizetype i = 0; i < chunk.items.size(); ++i) {
            if (chunk.items[i]->id == id) {
                // Positions are flat indexes in ascending order, since chunks and their items are
                // visited in order.
                positions.append(d_->starts[c] + i);
            }
        }
    }
    return positions;
}

MessageThread MessageThread::replacedAt(qsizetype index, const GetChatMessagesItem &message) const {
    const auto [chunk, offset] = locate(index);
    QList<GetChatMessagesItem> items = d_->chunks[chunk]->items;
    items[offset] = message;
    // Only the chunk vector is copied, as pointers. Every chunk but the replaced one stays shared,
    // and the new chunk's id range is recomputed.
    auto impl = std::make_shared<Impl>(*d_);
    impl->chunks[chunk] = makeChunk(std::move(items));
    return MessageThread(std::move(impl));
}

MessageThread MessageThread::insertedByTime(const GetChatMessagesItem &message) const {
    if (d_->chunks.empty()) {
        return fromList({message});
    }
    // The first chunk whose newest message is newer than this one takes it; none: the last.
    auto target = std::find_if(d_->chunks.begin(), d_->chunks.end(),
                               [&](const auto &chunk) { return sentBefore(message, chunk->items.last()); });
    if (target == d_->chunks.end()) {
        --target;
    }
    QList<GetChatMessagesItem> items = (*target)->items;
    // upper_bound places the message after any that compare equal, so a same-time message without
    // a number lands after the others.
    const auto at = std::upper_bound(items.begin(), items.end(), message, sentBefore);
    items.insert(at, message);

    std::vector<std::shared_ptr<const Chunk>> chunks;
    chunks.reserve(d_->chunks.size() + 1);
    for (auto it = d_->chunks.begin(); it != d_->chunks.end(); ++it) {
        if (it != target) {
            chunks.push_back(*it);
        } else if (items.size() > kMaxChunkSize) {
            const qsizetype half = items.size() / 2;
            chunks.push_back(makeChunk(items.mid(0, half)));
            chunks.push_back(makeChunk(items.mid(half)));
        } else {
            chunks.push_back(makeChunk(items));
        }
    }
    return MessageThread(build(std::move(chunks)));
}

MessageThread MessageThread::withoutId(const MessageId &id) const {
    std::vector<std::shared_ptr<const Chunk>> chunks;
    chunks.reserve(d_->chunks.size());
    bool changed = false;
    for (const auto &chunk : d_->chunks) {
        if (!chunk->mayHold(id)) {
            chunks.push_back(chunk);
            continue;
        }
        changed = true;
        QList<GetChatMessagesItem> items = chunk->items;
        items.removeIf([&](const GetChatMessagesItem &message) { return message->id == id; });
        chunks.push_back(makeChunk(std::move(items)));
    }
    // When no chunk may hold the id, the same Impl is returned, so the result equals this by
    // pointer.
    return changed ? MessageThread(build(std::move(chunks))) : *this;
}

bool MessageThread::operator==(const MessageThread &other) const {
    if (d_ == other.d_) {
        return true;
    }
    if (d_->size != other.d_->size) {
        return false;
    }
    // With the same chunk boundaries, chunks are compared one to one, by pointer first and by
    // items only when the pointers differ.
    if (d_->chunks.size() == other.d_->chunks.size() && d_->starts == other.d_->starts) {
        for (size_t c = 0; c < d_->chunks.size(); ++c) {
            if (d_->chunks[c] != other.d_->chunks[c] && d_->chunks[c]->items != other.d_->chunks[c]->items) {
                return false;
            }
        }
        return true;
    }
    // Different boundaries can hold the same messages in different chunks, so both sides are
    // flattened and compared in full.
    return toList() == other.toList();
}

qsizetype MessageThread::sharedHead(const MessageThread &other) const {
    if (d_ == other.d_) {
        return d_->size;
    }
    qsizetype shared = 0;
    const size_t count = std::min(d_->chunks.size(), other.d_->chunks.size());
    // Counts whole leading chunks shared by pointer; a rebuilt chunk with equal items is not
    // counted. When insertedByTime changes only the last chunk, every earlier chunk counts.
    for (size_t c = 0; c < count && d_->chunks[c] == other.d_->chunks[c]; ++c) {
        shared += d_->chunks[c]->items.size();
    }
    return shared;
}

qsizetype MessageThread::sharedTail(const MessageThread &other) const {
    if (d_ == other.d_) {
        return d_->size;
    }
    qsizetype shared = 0;
    const size_t count = std::min(d_->chunks.size(), other.d_->chunks.size());
    // k = 1 compares the two last chunks and k = 2 the ones before them, stopping at the first
    // pair that differ or when the shorter thread runs out.
    for (size_t k = 1; k <= count && d_->chunks[d_->chunks.size() - k] == other.d_->chunks[other.d_->chunks.size() - k];
         ++k) {
        shared += d_->chunks[d_->chunks.size() - k]->items.size();
    }
    return shared;
}
