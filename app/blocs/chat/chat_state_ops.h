#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "blocs/chat/chat_state.h"
#include "models/chat/chat_message_status.h"

// The changes the chat engine makes to its state, as pure functions from a state (or
// a part of it) to a new one. Each returns its input unchanged when nothing applies.
namespace ChatStateOps {

// The thread with the message added in time order, unless a message with its id is there.
MessageThread addMessage(const MessageThread &thread, const GetChatMessagesItem &message);

// Receipts from the statuses of this message; with none at all, a not-yet-delivered
// placeholder for every other participant of the selected conversation.
GetChatMessagesItem mergeStatusesIntoMessage(const GetChatMessagesItem &message, qint64 messageId,
                                             const QList<ChatMessageStatus> &statuses,
                                             const std::optional<GetChatItem> &selectedConversation,
                                             std::optional<qint64> ownClientId);

// A not-yet-delivered receipt for every agent and every other client of the conversation.
GetChatMessagesItem withReceiptPlaceholders(const GetChatMessagesItem &message, const GetChatItem &conversation,
                                            std::optional<qint64> ownClientId);

// The server's echo of an own message takes the place of the temporary one, in the
// thread and as a conversation's last message.
ChatState updateTempMessageId(const ChatState &state, qint64 messageId, const QList<ChatMessageStatus> &statuses,
                              const GetChatMessagesItem &serverMessage, const QString &tempId,
                              std::optional<qint64> ownClientId);

// The agent read the open thread: every message read and delivered, receipts from the statuses.
ChatState markCurrentConversationMessagesAsRead(const ChatState &state, qint64 conversationId,
                                                const QList<ChatMessageStatus> &statuses);
ChatState markConversationLastMessageAsRead(const ChatState &state, qint64 conversationId);

struct MessageUpdate {
    std::optional<QString> caption;
    std::optional<QString> content;
    std::optional<QList<GetChatMessagesItemMention>> mentions;
    bool deleted = false;
};
ChatState updateMessage(const ChatState &state, qint64 messageId, const MessageUpdate &update, const QDateTime &now);

// An agent's edit or deletion as the conversation's last message. An edit changes the
// last message only when it is the edited one.
ChatState updateConversationLastMessage(const ChatState &state, qint64 conversationId,
                                        const std::optional<QString> &content, std::optional<qint64> messageId,
                                        const std::optional<GetChatMessagesItem> &lastMessage, bool deleted,
                                        const QDateTime &now);

ChatState updateMessageReactionsMap(const ChatState &state, qint64 messageId,
                                    const QMap<QString, MessageReactionData> &reactions);

// The state without the typing entry of the conversation.
ChatState withoutTyping(const ChatState &state, qint64 conversationId);

// A conversation with its last message replaced, when the conversation is known.
ChatState withLastMessage(const ChatState &state, qint64 conversationId,
                          const std::optional<GetChatMessagesItem> &lastMessage);

}  // namespace ChatStateOps
