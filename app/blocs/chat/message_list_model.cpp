/*
 * Presents a MessageThread as a flat Qt list model and turns each thread swap into the row
 * notifications RowDiff finds.
 */
#include "blocs/chat/message_list_model.h"

#include "blocs/chat/row_diff.h"

MessageListModel::MessageListModel(QObject *parent) : QAbstractListModel(parent) {}

void MessageListModel::setThread(const MessageThread &thread) {
    // Equal threads emit nothing, which also covers the same thread being set twice.
    if (thread == thread_) {
        return;
    }
    // before keeps the old thread alive for the comparisons below, which run after thread_ has
    // been replaced.
    const MessageThread before = thread_;
    const int oldSize = int(before.size());
    const int newSize = int(thread.size());
    // Rows in chunks both threads share are the same rows: an arriving message or a new
    // page compares only the chunks that changed.
    const RowDiff diff = RowDiff::between(
        oldSize, newSize,
        [&](int a, int b) { return before.at(a).sharesWith(thread.at(b)) || before.at(a)->id == thread.at(b)->id; },
        int(before.sharedHead(thread)), int(before.sharedTail(thread)));

    switch (diff.shape) {
        case RowDiff::Shape::reset:
            // A reset already tells views that every row is new, so it returns before the
            // dataChanged pass.
            beginResetModel();
            thread_ = thread;
            endResetModel();
            return;
        case RowDiff::Shape::insert:
            beginInsertRows({}, diff.first, diff.last);
            thread_ = thread;
            endInsertRows();
            break;
        case RowDiff::Shape::remove:
            beginRemoveRows({}, diff.first, diff.last);
            thread_ = thread;
            endRemoveRows();
            break;
        case RowDiff::Shape::none:
            thread_ = thread;
            break;
    }
    // Rows paired by identity are compared again by content, so a row that stayed in place but
    // changed gets dataChanged.
    diff.forEachChangedRun(
        oldSize, newSize,
        [&](int a, int b) { return before.at(a).sharesWith(thread.at(b)) || before.at(a) == thread.at(b); },
        [&](int first, int last) { Q_EMIT dataChanged(index(first), index(last)); });
}

std::optional<int> MessageListModel::rowOf(const MessageId &id) const {
    const QList<qsizetype> positions = thread_.positionsOf(id);
    // With duplicate ids the lowest row is returned, since positionsOf lists rows in ascending
    // order.
    return positions.isEmpty() ? std::nullopt : std::optional<int>(int(positions.first()));
}

int MessageListModel::rowCount(const QModelIndex &parent) const {
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(thread_.size());
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const {
    // Rows outside the thread give an empty QVariant instead of reaching the assertion in at().
    if (!index.isValid() || index.row() >= thread_.size()) {
        return {};
    }
    const GetChatMessagesItem &message = thread_.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return message->content;
        case idRole:
            return message->id.text();
        case createdAtRole:
            return message->createdAt;
        default:
            return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const {
    // These are the names QML delegates read the roles by.
    return {{Qt::DisplayRole, "content"}, {idRole, "messageId"}, {createdAtRole, "createdAt"}};
}
