#pragma once

#include <QJsonObject>
#include <QString>

#include "blocs/chat/shared_bucket_map.h"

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

// The typing entries by conversation id, as a value with the look of a QHash. A state
// copy that changes one entry copies one small bucket, not every conversation's entry
// (see SharedBucketMap).
class TypingMap {
    using Entries = SharedBucketMap<TypingState, 32>;

public:
    // Valid while the map it came from is neither changed nor destroyed.
    using const_iterator = Entries::const_iterator;

    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    bool contains(qint64 conversationId) const { return entries_.contains(conversationId); }
    TypingState value(qint64 conversationId) const { return entries_.value(conversationId); }
    const_iterator constFind(qint64 conversationId) const { return entries_.constFind(conversationId); }
    const_iterator cbegin() const { return entries_.cbegin(); }
    const_iterator cend() const { return entries_.cend(); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }

    void insert(qint64 conversationId, const TypingState &typing) { entries_.insert(conversationId, typing); }
    bool remove(qint64 conversationId) { return entries_.remove(conversationId); }  // whether there was an entry

    bool operator==(const TypingMap &other) const { return entries_ == other.entries_; }

private:
    Entries entries_;
};
