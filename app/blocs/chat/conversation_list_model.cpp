#include "blocs/chat/conversation_list_model.h"

#include "blocs/chat/chat_cubit.h"
#include "blocs/chat/chat_state.h"
#include "blocs/chat/row_diff.h"

ConversationListModel::ConversationListModel(QObject *parent) : QAbstractListModel(parent) {}

void ConversationListModel::setConversations(const ConversationMap &conversations) {
    if (conversations == map_) {
        return;
    }
    ChatState ordering;
    ordering.conversations = conversations;
    const QList<GetChatItem> next = ordering.sortedConversations();
    const QList<GetChatItem> before = rows_;
    const RowDiff diff = RowDiff::between(int(before.size()), int(next.size()),
                                          [&](int a, int b) { return before[a]->id == next[b]->id; });
    map_ = conversations;
    switch (diff.shape) {
        case RowDiff::Shape::reset:
            beginResetModel();
            rows_ = next;
            endResetModel();
            return;
        case RowDiff::Shape::insert:
            beginInsertRows({}, diff.first, diff.last);
            rows_ = next;
            endInsertRows();
            break;
        case RowDiff::Shape::remove:
            beginRemoveRows({}, diff.first, diff.last);
            rows_ = next;
            endRemoveRows();
            break;
        case RowDiff::Shape::none:
            rows_ = next;
            break;
    }
    diff.forEachChangedRun(
        int(before.size()), int(next.size()), [&](int a, int b) { return before[a] == next[b]; },
        [&](int first, int last) { Q_EMIT dataChanged(index(first), index(last)); });
}

std::optional<int> ConversationListModel::rowOf(qint64 conversationId) const {
    for (int row = 0; row < rows_.size(); ++row) {
        if (rows_[row]->id == conversationId) {
            return row;
        }
    }
    return std::nullopt;
}

int ConversationListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) {
        return {};
    }
    const GetChatItem &conversation = rows_[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return ChatCubit::getChatName(conversation);
        case idRole:
            return conversation->id;
        default:
            return {};
    }
}
