#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "blocs/chat/chat_context.h"

class ChatPaging;

// A local file to send: its path and the name the user sees.
struct OutgoingChatFile {
    QString path;
    QString name;
};

// What a failed send does once the thread is rolled back: tell the user the general way,
// or hand the failure to the caller, who tells the user in its own words.
enum class SendFailureReport { notifyUser, rethrow };

// What the user does to messages and conversations: send, edit, delete, react,
// forward, update an attachment, report typing, mute and pin. Sending, mute and pin
// change the state at once and undo it when the backend refuses.
class ChatCommands {
public:
    ChatCommands(ChatContext &context, ChatPaging &paging) : context_(context), paging_(paging) {}
    ChatCommands(const ChatCommands &) = delete;
    ChatCommands &operator=(const ChatCommands &) = delete;

    // Whether the backend took the message.
    QCoro::Task<bool> sendChatMessage(QString content, qint64 conversationId,
                                      std::optional<QList<OutgoingChatFile>> files,
                                      std::optional<qint64> replyToMessageId, std::optional<QString> caption,
                                      SendFailureReport report = SendFailureReport::notifyUser);
    QCoro::Task<void> editMessage(std::optional<QString> caption, qint64 messageId, QString content);
    QCoro::Task<void> deleteMessage(GetChatMessagesItem message);
    QCoro::Task<void> reactToMessage(QString emoji, qint64 messageId);
    QCoro::Task<void> forwardMessage(qint64 messageId, QList<qint64> targetConversationIds);
    void updateMessageMedia(qsizetype mediaIndex,
                            const std::function<GetChatMessagesItemMedia(const GetChatMessagesItemMedia &)> &update,
                            const MessageId &messageId);
    QCoro::Task<void> notifyTyping(bool isTyping, std::optional<qint64> conversationId);
    // Pin when `pin`, else mute: flips the flag at once, and back when the backend refuses.
    QCoro::Task<void> toggleFlag(qint64 conversationId, bool pin);

private:
    // A send that did not happen must not look sent; see the definition.
    void rollbackSend(const QString &tempId, qint64 conversationId,
                      const std::optional<GetChatMessagesItem> &previousLastMessage);
    GetChatMessagesItem temporaryMessage(const QString &tempId, const QString &content, qint64 conversationId,
                                         const std::optional<QList<OutgoingChatFile>> &files,
                                         std::optional<qint64> replyToMessageId,
                                         const std::optional<QString> &caption) const;

    ChatContext &context_;
    ChatPaging &paging_;
};
