#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

#include "blocs/chat/conversation_map.h"
#include "blocs/chat/message_thread.h"
#include "blocs/chat/typing_map.h"
#include "models/chat/get_chat_item.h"
#include "models/chat/get_chat_messages_item.h"
#include "models/chat/presence_info.h"

// All conversation data of the signed-in client. Large members share their storage
// between copies, so copying a state to change one field is cheap.
struct ChatState {
    static constexpr int messageLimit = 30;       // page size of a thread
    static constexpr int conversationLimit = 30;  // page size of the conversation list

    std::optional<GetChatItem> selectedConversation;
    bool isConversationsLoading = false;
    bool loadingSelectedConversation = false;
    bool loadingMoreMessages = false;
    TypingMap typingMap;                         // by conversation id
    MessageThread selectedConversationMessages;  // oldest first
    QList<GetChatMessagesItem> previousFetchMessages;
    ConversationMap conversations;
    int messageOffset = 0;
    std::optional<GetChatMessagesItem> newMessage;  // the last message from another sender
    bool loadingMessages = false;
    QMap<QString, UserPresenceInfo> activeParticipantMap;  // by presence key ("12_agent")
    int conversationOffset = 0;
    bool hasMoreConversations = true;
    bool isLoadingMoreConversations = false;
    bool messageSearchActive = false;
    bool messageSearchLoading = false;
    QList<QJsonObject> messageSearchResults;
    int messageSearchCurrentIndex = 0;

    bool operator==(const ChatState &) const = default;

    template <typename Change>
    ChatState with(Change &&change) const {
        ChatState copy = *this;
        std::forward<Change>(change)(copy);
        return copy;
    }

    std::optional<qint64> selectedId() const {
        return selectedConversation ? std::optional<qint64>((*selectedConversation)->id) : std::nullopt;
    }

    // Pinned first; then by the last message's time, newest first; none counts as 1970.
    QList<GetChatItem> sortedConversations() const;
    // Unread messages over all conversations, muted ones included.
    qint64 totalUnreadCount() const { return conversations.totalUnreadCount(); }
    // The thread newest first, as the list view draws it from the bottom.
    QList<GetChatMessagesItem> uiConversationMessages() const;
    // The id of the highlighted search hit, when a search is open and has hits.
    std::optional<qint64> currentSearchHighlightId() const;
    // Presence of every participant of the selected conversation: clients, then agents.
    QList<UserPresenceInfo> allParticipants() const;
    QList<UserPresenceInfo> systemParticipantsState(const QList<qint64> &agentIds, const QList<qint64> &clientIds,
                                                    qint64 ownClientId) const;
    // "online", "<n> online" or "offline" for the selected conversation.
    using Translate = std::function<QString(const QString &key)>;
    QString currentChatUserActivity(const Translate &translate, qint64 ownClientId) const;

    QJsonObject toJson() const;
    QString toString() const;
};
