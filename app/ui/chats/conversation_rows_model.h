#pragma once

#include <QAbstractListModel>
#include <QList>

#include <optional>
#include <vector>

#include "blocs/chat/conversation_map.h"

// The loaded conversations as the list pane's rows, in the engine's order (pinned first,
// then by the last message, newest first, then by id). Each new map is compared with
// the shown one record by record: only the conversations that differ are taken out and
// put back at their place, so a new message costs a few binary searches and the signals
// name only the rows that changed. Many changes at once (a first page, a reload) sort
// the whole list again, on keys read once per conversation.
class ConversationRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1 };

    // What places a conversation in the list, read once from its record.
    struct SortKey {
        bool pinned = false;
        bool hasTime = false;  // an invalid time sorts below every valid one
        qint64 time = 0;       // of the last message, milliseconds since the epoch
        qint64 id = 0;

        static SortKey of(const GetChatItem &conversation);
        // Whether `*this` is listed before `other`.
        bool before(const SortKey &other) const;
        bool operator==(const SortKey &) const = default;
    };

    explicit ConversationRowsModel(QObject *parent = nullptr);

    void setConversations(const ConversationMap &conversations);
    const ConversationMap &conversations() const { return map_; }
    const GetChatItem &conversationAt(int row) const { return rows_.at(row).conversation; }
    std::optional<int> rowOf(qint64 conversationId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // How many conversations the last update found changed (for tests and benchmarks).
    int lastTouchedCount() const { return lastTouched_; }

private:
    struct Row {
        SortKey key;
        GetChatItem conversation;
    };
    using Rows = std::vector<Row>;

    static Rows sortedRows(const ConversationMap &conversations);
    // The ids whose record differs between the shown map and `next` (added, changed or
    // removed), or nothing when more than `limit` differ.
    std::optional<QList<qint64>> touchedIds(const ConversationMap &next, qsizetype limit) const;
    void apply(Rows next, int knownHead, int knownTail);
    int positionOf(const Rows &rows, const SortKey &key) const;

    ConversationMap map_;
    Rows rows_;
    int lastTouched_ = 0;
};
