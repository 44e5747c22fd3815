/*
 * Narrows the conversation rows to those matching a search. setQuery keeps the trimmed query and
 * its lower-case form, then invalidateFilter makes the proxy call filterAcceptsRow for each source
 * row, which reads the record from the source model and passes it to matches. conversationAt maps
 * a proxy row back through mapToSource.
 */
#include "ui/chats/conversation_filter_model.h"

#include "blocs/chat/chat_cubit.h"
#include "ui/chats/conversation_rows_model.h"

ConversationFilterModel::ConversationFilterModel(ConversationRowsModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), source_(source) {
    setSourceModel(source);
    // With dynamic filtering on, rows the source model inserts or changes are tested again without
    // a new setQuery.
    setDynamicSortFilter(true);
}

void ConversationFilterModel::setQuery(const QString &query) {
    const QString trimmed = query.trimmed();
    // Compared after trimming, so "ab " following "ab" filters nothing again.
    if (trimmed == query_) {
        return;
    }
    query_ = trimmed;
    lowerQuery_ = trimmed.toLower();
    invalidateFilter();
}

const GetChatItem &ConversationFilterModel::conversationAt(int row) const {
    return source_->conversationAt(mapToSource(index(row, 0)).row());
}

bool ConversationFilterModel::matches(const GetChatItem &conversation, const QString &lowerQuery) {
    if (lowerQuery.isEmpty()) {
        return true;
    }
    // The search ignores case, so the query's lower-casing matters only for the empty check.
    const auto has = [&](const QString &text) { return text.contains(lowerQuery, Qt::CaseInsensitive); };
    if (has(ChatCubit::getChatName(conversation))) {
        return true;
    }
    // The last message is optional and is read only when present.
    if (conversation->lastMessage && has((*conversation->lastMessage)->content)) {
        return true;
    }
    for (const auto *list : {&conversation->userParticipantsInfo, &conversation->clientParticipantsInfo}) {
        for (const GetChatParticipantInfo &participant : *list) {
            if (has(participant.name)) {
                return true;
            }
        }
    }
    return false;
}

bool ConversationFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const {
    // An empty query accepts every row without reading its record.
    return lowerQuery_.isEmpty() || matches(source_->conversationAt(sourceRow), lowerQuery_);
}
