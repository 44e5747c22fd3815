#pragma once

#include <QCoro/QCoroTask>
#include <QSet>

#include <optional>

#include "blocs/chat/chat_context.h"
#include "blocs/chat/conversation_refresh.h"

class ChatSubscriptions;

// Pages of the conversation list and of the open thread, the selection, and the
// refresh of single conversations. A later page of a thread that is no longer selected
// drops out, and one page of a thread is fetched at a time.
class ChatPaging {
public:
    ChatPaging(ChatContext &context, ChatSubscriptions &subscriptions);
    ChatPaging(const ChatPaging &) = delete;
    ChatPaging &operator=(const ChatPaging &) = delete;

    QCoro::Task<ConversationMap> loadConversations(bool triggerLoading);
    QCoro::Task<void> loadMoreConversations();
    QCoro::Task<void> loadMessages();
    void selectConversation(const GetChatItem &conversation);
    QCoro::Task<void> selectConversationById(qint64 conversationId);
    void clearSelectedConversation();
    void setLoadingMoreMessages(bool loading);
    QCoro::Task<void> markMessagesAsRead();

    // The conversation's record as the backend has it now; mute and pin stay ours.
    // Requests close together share a fetch (see ConversationRefresh).
    QCoro::Task<void> updateConversation(qint64 conversationId);
    // The same, calling `then` when done instead of being awaited.
    void updateConversation(qint64 conversationId, ConversationRefresh::Then then);
    // Conversations whose channel missed events are loaded again, with the open thread.
    void reloadAfterGap(const QSet<qint64> &conversationIds);

    // Signed out: pages still in flight drop out.
    void reset();

private:
    QCoro::Task<void> reloadThread(qint64 conversationId);
    QCoro::Task<void> fetchConversation(qint64 conversationId);

    ChatContext &context_;
    ChatSubscriptions &subscriptions_;
    quint64 threadGeneration_ = 0;         // bumped by every selection: late pages of another cursor drop out
    std::optional<quint64> pageInFlight_;  // the thread generation whose page is being fetched
    ConversationRefresh refresh_;
};
