#pragma once

#include <QAbstractListModel>
#include <QList>

#include <optional>

#include "blocs/chat/conversation_map.h"

// The loaded conversations as list rows in the list pane's order (pinned first, then by
// the last message, newest first). A new map is compared with the rows shown and the
// difference reported as row inserts, removes and updates.
class ConversationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1 };

    explicit ConversationListModel(QObject *parent = nullptr);

    void setConversations(const ConversationMap &conversations);
    const GetChatItem &conversationAt(int row) const { return rows_.at(row); }
    std::optional<int> rowOf(qint64 conversationId) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    ConversationMap map_;
    QList<GetChatItem> rows_;
};
