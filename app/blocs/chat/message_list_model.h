#pragma once

#include <QAbstractListModel>

#include <optional>

#include "blocs/chat/message_thread.h"

// The open thread as list rows, oldest first (the view keeps the newest at the bottom).
// Each new thread is compared with the one shown, and the difference is reported as row
// inserts, removes and updates: an older page is an insert at the top, an arriving
// message an insert at the bottom, and a message whose temporary id was replaced by the
// server's is an update of its row.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { idRole = Qt::UserRole + 1, createdAtRole };

    explicit MessageListModel(QObject *parent = nullptr);

    void setThread(const MessageThread &thread);
    const MessageThread &thread() const { return thread_; }
    const GetChatMessagesItem &messageAt(int row) const { return thread_.at(row); }

    // The row of the first message with this id.
    std::optional<int> rowOf(const MessageId &id) const;
    // Rows counted from the newest message (0) up, as the thread's newest-first list does.
    int rowFromNewest(int indexFromNewest) const { return int(thread_.size()) - 1 - indexFromNewest; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    MessageThread thread_;
};
