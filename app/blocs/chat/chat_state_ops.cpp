#include "blocs/chat/chat_state_ops.h"

#include <QHash>

namespace ChatStateOps {

namespace {

GetChatMessagesItemReadDeliveryInfo placeholderReceipt() {
    return {};
}

void addPlaceholders(GetChatMessagesItemFields &f, const GetChatItem &conversation, std::optional<qint64> ownClientId) {
    for (const qint64 agent : conversation->userParticipants) {
        f.agentsReadDeliveredMap.insert(QString::number(agent), placeholderReceipt());
    }
    for (const qint64 client : conversation->clientParticipants) {
        if (client != ownClientId) {
            f.clientsReadDeliveredMap.insert(QString::number(client), placeholderReceipt());
        }
    }
}

}  // namespace

MessageThread addMessage(const MessageThread &thread, const GetChatMessagesItem &message) {
    if (thread.containsId(message->id)) {
        return thread;
    }
    return thread.insertedByTime(message);
}

GetChatMessagesItem withReceiptPlaceholders(const GetChatMessagesItem &message, const GetChatItem &conversation,
                                            std::optional<qint64> ownClientId) {
    return message.with([&](GetChatMessagesItemFields &f) { addPlaceholders(f, conversation, ownClientId); });
}

GetChatMessagesItem mergeStatusesIntoMessage(const GetChatMessagesItem &message, qint64 messageId,
                                             const QList<ChatMessageStatus> &statuses,
                                             const std::optional<GetChatItem> &selectedConversation,
                                             std::optional<qint64> ownClientId) {
    return message.with([&](GetChatMessagesItemFields &f) {
        for (const ChatMessageStatus &status : statuses) {
            if (status.messageId != messageId) {
                continue;
            }
            const GetChatMessagesItemReadDeliveryInfo receipt{status.isRead, status.isDelivered, status.readAt,
                                                              status.deliveredAt};
            if (status.recipientAgentId) {
                f.agentsReadDeliveredMap.insert(QString::number(*status.recipientAgentId), receipt);
            }
            if (status.recipientClientId) {
                f.clientsReadDeliveredMap.insert(QString::number(*status.recipientClientId), receipt);
            }
        }
        if (f.agentsReadDeliveredMap.isEmpty() && f.clientsReadDeliveredMap.isEmpty() && selectedConversation) {
            addPlaceholders(f, *selectedConversation, ownClientId);
        }
    });
}

ChatState updateTempMessageId(const ChatState &state, qint64 messageId, const QList<ChatMessageStatus> &statuses,
                              const GetChatMessagesItem &serverMessage, const QString &tempId,
                              std::optional<qint64> ownClientId) {
    const MessageId serverId = MessageId::fromNumber(messageId);
    const auto replacementFor = [&](const GetChatMessagesItem &) {
        const GetChatMessagesItem renamed = serverMessage.with([&](GetChatMessagesItemFields &f) { f.id = serverId; });
        return mergeStatusesIntoMessage(renamed, messageId, statuses, state.selectedConversation, ownClientId);
    };

    // "Its id as text" matches a temporary text id and, should one be digits, a number.
    QList<MessageId> temporaryIds{MessageId::fromText(tempId)};
    bool isNumber = false;
    const qint64 numeric = tempId.toLongLong(&isNumber);
    if (isNumber && QString::number(numeric) == tempId) {
        temporaryIds.append(MessageId::fromNumber(numeric));
    }

    MessageThread thread = state.selectedConversationMessages;
    std::optional<GetChatMessagesItem> replacement;
    for (const MessageId &id : temporaryIds) {
        for (const qsizetype position : thread.positionsOf(id)) {
            replacement = replacementFor(thread.at(position));
            thread = thread.replacedAt(position, *replacement);
        }
    }

    ConversationMap conversations = state.conversations;
    state.conversations.forEach([&](const GetChatItem &conversation) {
        const auto &last = conversation->lastMessage;
        if (!last || (*last)->id.text() != tempId) {
            return;
        }
        const GetChatMessagesItem newLast =
            replacement ? *replacement : last->with([&](GetChatMessagesItemFields &f) { f.id = serverId; });
        conversations =
            conversations.inserted(conversation.with([&](GetChatItemFields &c) { c.lastMessage = newLast; }));
    });

    return state.with([&](ChatState &s) {
        s.selectedConversationMessages = thread;
        s.conversations = conversations;
    });
}

ChatState markCurrentConversationMessagesAsRead(const ChatState &state, qint64 conversationId,
                                                const QList<ChatMessageStatus> &statuses) {
    QHash<qint64, ChatMessageStatus> byMessage;
    for (const ChatMessageStatus &status : statuses) {
        byMessage.insert(status.messageId, status);
    }
    const MessageThread thread = state.selectedConversationMessages.mapped([&](const GetChatMessagesItem &message) {
        return message.with([&](GetChatMessagesItemFields &f) {
            f.isRead = true;
            f.isDelivered = true;
            const std::optional<qint64> id = f.id.number();
            const auto status = id ? byMessage.constFind(*id) : byMessage.cend();
            if (status == byMessage.cend()) {
                return;
            }
            const GetChatMessagesItemReadDeliveryInfo receipt{status->isRead, status->isDelivered, std::nullopt,
                                                              std::nullopt};
            if (status->recipientAgentId) {
                f.agentsReadDeliveredMap.insert(QString::number(*status->recipientAgentId), receipt);
            }
            if (status->recipientClientId) {
                f.clientsReadDeliveredMap.insert(QString::number(*status->recipientClientId), receipt);
            }
        });
    });
    ChatState next = state.with([&](ChatState &s) { s.selectedConversationMessages = thread; });

    // The conversation's last message follows its copy in the thread.
    const GetChatItem *conversation = next.conversations.find(conversationId);
    if (conversation == nullptr || !(*conversation)->lastMessage || (*(*conversation)->lastMessage)->id.isNull()) {
        return next;
    }
    const std::optional<GetChatMessagesItem> inThread = thread.findById((*(*conversation)->lastMessage)->id);
    return inThread ? withLastMessage(next, conversationId, inThread) : next;
}

ChatState markConversationLastMessageAsRead(const ChatState &state, qint64 conversationId) {
    const GetChatItem *conversation = state.conversations.find(conversationId);
    if (conversation == nullptr || !(*conversation)->lastMessage) {
        return state;
    }
    const GetChatMessagesItem read = (*conversation)->lastMessage->with([](GetChatMessagesItemFields &f) {
        f.isRead = true;
        f.isDelivered = true;
        for (auto *map : {&f.agentsReadDeliveredMap, &f.clientsReadDeliveredMap}) {
            for (auto it = map->begin(); it != map->end(); ++it) {
                it->isRead = true;
                it->isDelivered = true;
            }
        }
    });
    return withLastMessage(state, conversationId, read);
}

ChatState updateMessage(const ChatState &state, qint64 messageId, const MessageUpdate &update, const QDateTime &now) {
    const MessageId id = MessageId::fromNumber(messageId);
    const MessageThread &thread = state.selectedConversationMessages;
    MessageThread next;
    if (update.deleted) {
        next = thread.withoutId(id);
    } else {
        next = thread.updatedWhereId(id, [&](const GetChatMessagesItem &message) {
            return message.with([&](GetChatMessagesItemFields &f) {
                if (update.content) {
                    f.content = *update.content;
                }
                if (update.caption) {
                    f.caption = update.caption;
                }
                if (update.mentions) {
                    f.mentions = *update.mentions;
                }
                f.isEdited = true;
                f.editedAt = now;
            });
        });
    }
    return state.with([&](ChatState &s) { s.selectedConversationMessages = next; });
}

ChatState updateConversationLastMessage(const ChatState &state, qint64 conversationId,
                                        const std::optional<QString> &content, std::optional<qint64> messageId,
                                        const std::optional<GetChatMessagesItem> &lastMessage, bool deleted,
                                        const QDateTime &now) {
    if (deleted) {
        return lastMessage ? withLastMessage(state, conversationId, lastMessage) : state;
    }
    if (!content || !messageId) {
        return state;
    }
    const GetChatItem *conversation = state.conversations.find(conversationId);
    if (conversation == nullptr || !(*conversation)->lastMessage) {
        return state;
    }
    const GetChatMessagesItem &last = *(*conversation)->lastMessage;
    // An edit of an older message leaves the newest one as it is.
    if (!(last->id == *messageId)) {
        return state;
    }
    return withLastMessage(state, conversationId, last.with([&](GetChatMessagesItemFields &f) {
        f.content = *content;
        f.isEdited = true;
        f.editedAt = now;
        f.mentions.clear();
    }));
}

ChatState updateMessageReactionsMap(const ChatState &state, qint64 messageId,
                                    const QMap<QString, MessageReactionData> &reactions) {
    const MessageThread next =
        state.selectedConversationMessages.updatedWhereId(MessageId::fromNumber(messageId), [&](const auto &message) {
            return message.with([&](GetChatMessagesItemFields &f) { f.reactionsMap = reactions; });
        });
    return state.with([&](ChatState &s) { s.selectedConversationMessages = next; });
}

ChatState withoutTyping(const ChatState &state, qint64 conversationId) {
    if (!state.typingMap.contains(conversationId)) {
        return state;
    }
    return state.with([&](ChatState &s) { s.typingMap.remove(conversationId); });
}

ChatState withLastMessage(const ChatState &state, qint64 conversationId,
                          const std::optional<GetChatMessagesItem> &lastMessage) {
    const GetChatItem *conversation = state.conversations.find(conversationId);
    if (conversation == nullptr) {
        return state;
    }
    const GetChatItem changed = conversation->with([&](GetChatItemFields &c) { c.lastMessage = lastMessage; });
    return state.with([&](ChatState &s) { s.conversations = s.conversations.inserted(changed); });
}

}  // namespace ChatStateOps
