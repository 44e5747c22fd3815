#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include "blocs/chat/chat_context.h"
#include "realtime/types.h"

class ChatEvent;
class ChatPaging;
class QTimer;

// The publications of the conversation channels, each turned into its change of the
// state: messages, edits, deletions, receipts, reactions, typing, and the call events
// handed to the call engine. A new message from someone else is marked read while the
// client can see it, and otherwise posted as a desktop notification.
class ChatEventDispatcher {
public:
    // `chatScreenOpen` is read whenever a new message arrives.
    ChatEventDispatcher(ChatContext &context, ChatPaging &paging, const bool &chatScreenOpen)
        : context_(context), paging_(paging), chatScreenOpen_(chatScreenOpen) {}
    ~ChatEventDispatcher();
    ChatEventDispatcher(const ChatEventDispatcher &) = delete;
    ChatEventDispatcher &operator=(const ChatEventDispatcher &) = delete;

    void onPublication(const QString &channel, const realtime::Publication &publication);
    // Typing notices expire on their own; closing or signing out ends them at once.
    void cancelTypingTimers();

private:
    QCoro::Task<void> handlePublication(QString channel, QByteArray data);
    QCoro::Task<void> handleEvent(const ChatEvent &event);
    void handleTyping(const ChatEvent &event);
    void handleCallEvent(const ChatEvent &event);
    QCoro::Task<void> handleMessageSent(const ChatEvent &event);
    QCoro::Task<void> notifyNewMessage(qint64 conversationId, std::optional<QString> sender, QString content);
    QCoro::Task<bool> windowFocused();

    QJsonObject notificationPayload(qint64 conversationId);
    void armTypingExpiry(qint64 conversationId);
    void expireTyping();
    void clearTyping(qint64 conversationId);

    ChatContext &context_;
    ChatPaging &paging_;
    const bool &chatScreenOpen_;
    QHash<qint64, QDeadlineTimer> typingDeadlines_;    // when each conversation's typing notice lapses
    QTimer *typingExpiry_ = nullptr;                   // set for the earliest of them
    QHash<qint64, QJsonObject> notificationPayloads_;  // by conversation
};
