/*
 * Handles realtime publications on conversation channels and turns them into chat state changes,
 * typing indicators, call-engine calls, read marking and desktop notifications. onPublication
 * starts handlePublication detached. handlePublication decodes the event, checks it against the
 * conversation id parsed from the channel name, logs it, and then runs handleEvent. Any exception
 * from a handler is logged there and goes no further. handleEvent first applies edits, deletions
 * and reads made by the agent. It then dispatches by event name to handleTyping,
 * handleMessageSent, handleCallEvent or the reaction update. Coroutines capture liveness() before
 * awaiting and stop when it turns false.
 */
#include "blocs/chat/chat_cubit.h"
#include "blocs/chat/chat_event.h"
#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "models/chat/chat_json.h"
#include "realtime/types.h"

// The publications of the conversation channels: each event with its guard and effect.

namespace {

// The author value compared against "editedBy", "deletedBy" and "readBy". The edit, delete and
// read branches change state only when that field equals it.
const QString kAgent = QStringLiteral("agent");

// Built outside the coroutines: GCC 12 cannot compile braced lists of literals inside them.
QJsonObject chatNotificationPayload(qint64 conversationId) {
    return QJsonObject{{QStringLiteral("eventType"), QStringLiteral("chat")},
                       {QStringLiteral("conversationId"), QString::number(conversationId)}};
}

QString focusCheckLine(bool focused, qint64 conversationId) {
    return QStringLiteral("[Notif] message_sent desktop check \u2013 focused=") +
           (focused ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(" conversationId=") +
           QString::number(conversationId);
}

QString postingLine(const QString &title, const QString &body) {
    // The body is message text: only its length reaches the log.
    return QStringLiteral("[Notif] Posting chat notification \u2013 title=\"") + title + QStringLiteral("\" body=<") +
           QString::number(body.size()) + QStringLiteral(" chars>");
}

// Drops the first five characters of the channel name and parses the rest as a 64-bit integer. A
// remainder of "42" yields 42. A non-numeric or empty remainder yields nullopt, so the publication
// is dropped without a log line.
std::optional<qint64> channelConversationId(const QString &channel) {
    bool ok = false;
    const qint64 id = channel.mid(5).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

}  // namespace

void ChatCubit::onPublication(const QString &channel, const realtime::Publication &publication) {
    // The coroutine takes channel and data by value, so its frame holds its own copies after this
    // call returns.
    Detached::run(handlePublication(channel, publication.data), QStringLiteral("chat publication"));
}

QCoro::Task<void> ChatCubit::handlePublication(QString channel, QByteArray data) {
    LoggerRepository &logger = services_.logger;  // the cubit may be gone when a step fails
    // A publication that does not read, or that names another conversation than its
    // channel's, ends here; the channel and later publications are not affected.
    std::optional<ChatEvent> event;
    try {
        event = ChatEvent::decode(data);
    } catch (const std::exception &error) {
        services_.logger.warning(QStringLiteral("Chat: ignored publication on ") + channel + QStringLiteral(": ") +
                                 QString::fromUtf8(error.what()));
        co_return;
    }
    const std::optional<qint64> channelId = channelConversationId(channel);
    if (!channelId) {
        co_return;
    }
    // An event that carries no conversation id passes this check and is handled under the
    // channel's id.
    if (event->hasConversationId() && event->conversationId() != channelId) {
        services_.logger.warning(QStringLiteral("Chat: ignored \"") + event->name() + QStringLiteral("\" on ") +
                                 channel + QStringLiteral(" naming another conversation"));
        co_return;
    }
    // Payloads carry message text and call secrets: only their member names are logged.
    services_.logger.info(QStringLiteral("Received event: ") + event->name() + QStringLiteral(" on channel: ") +
                          channel + QLatin1Char(' ') + event->describeMembers());
    try {
        // Errors thrown by the handlers, such as ChatRecordError from typing or incoming_call
        // events, end here. They are logged through the reference taken before the first await.
        co_await handleEvent(channel, *channelId, *event);
    } catch (const std::exception &error) {
        logger.warning(QStringLiteral("Chat: handling \"") + event->name() + QStringLiteral("\" on ") + channel +
                       QStringLiteral(" stopped: ") + QString::fromUtf8(error.what()));
    }
}

QCoro::Task<void> ChatCubit::handleEvent(QString channel, qint64 channelConversationId, const ChatEvent &event) {
    Q_UNUSED(channel);
    Q_UNUSED(channelConversationId);
    const QString &name = event.name();
    // One timestamp serves both the message update and the last-message update of an edit or
    // deletion.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (name == QLatin1String("typing")) {
        handleTyping(event);
    } else if (name == QLatin1String("message_edited") && event.equals(QStringLiteral("editedBy"), kAgent)) {
        const std::optional<qint64> messageId = event.integer(QStringLiteral("messageId"));
        const std::optional<QString> content = event.text(QStringLiteral("content"));
        ChatState next = state();
        if (messageId) {
            // The last field is false here and true in the deletion branch. If messageId is
            // absent, only the conversation's last message changes.
            next = ChatStateOps::updateMessage(
                next, *messageId, {event.text(QStringLiteral("caption")), content, event.mentions(), false}, now);
        }
        if (const std::optional<qint64> conversationId = event.conversationId()) {
            next = ChatStateOps::updateConversationLastMessage(next, *conversationId, content, messageId, std::nullopt,
                                                               false, now);
        }
        emit(next);
    } else if (name == QLatin1String("message_deleted") && event.equals(QStringLiteral("deletedBy"), kAgent)) {
        ChatState next = state();
        if (const std::optional<qint64> messageId = event.integer(QStringLiteral("messageId"))) {
            next = ChatStateOps::updateMessage(next, *messageId, {std::nullopt, std::nullopt, std::nullopt, true}, now);
        }
        if (const std::optional<qint64> conversationId = event.conversationId()) {
            next = ChatStateOps::updateConversationLastMessage(next, *conversationId, std::nullopt, std::nullopt,
                                                               event.lastMessage(), true, now);
        }
        emit(next);
    }

    // Runs for every event name, not only message_read. An agent read therefore marks the
    // conversation's last message as read before the name branch below runs.
    if (event.equals(QStringLiteral("readBy"), kAgent)) {
        if (const std::optional<qint64> conversationId = event.conversationId()) {
            emit(ChatStateOps::markConversationLastMessageAsRead(state(), *conversationId));
        }
    }

    if (name == QLatin1String("message_read") && event.equals(QStringLiteral("readBy"), kAgent)) {
        const std::optional<qint64> conversationId = event.conversationId();
        // Per-message read statuses apply only to the thread that is open. For other
        // conversations, only the last-message mark above takes effect.
        if (conversationId && conversationId == state().selectedId()) {
            emit(ChatStateOps::markCurrentConversationMessagesAsRead(state(), *conversationId, event.statuses()));
        }
    } else if (name == QLatin1String("message_sent")) {
        co_await handleMessageSent(event);
    } else if (name == QLatin1String("incoming_call") || name == QLatin1String("call_ended") ||
               name == QLatin1String("end_duplicate")) {
        handleCallEvent(event);
    } else if (name == QLatin1String("message_reaction_updated")) {
        const std::optional<qint64> messageId = event.integer(QStringLiteral("messageId"));
        const std::optional<QJsonObject> raw =
            ChatJson::optionalObject(event.data(), QStringLiteral("reactionsMap"), "eventData");
        // Nothing is emitted when messageId or the reactionsMap object is missing. Otherwise each
        // key of the map becomes one entry of the new reactions map.
        if (messageId && raw) {
            QMap<QString, MessageReactionData> reactions;
            for (auto it = raw->begin(); it != raw->end(); ++it) {
                reactions.insert(it.key(), MessageReactionData::fromJson(ChatJson::objectElement(
                                               it.value(), QStringLiteral("reactionsMap"), "eventData")));
            }
            emit(ChatStateOps::updateMessageReactionsMap(state(), *messageId, reactions));
        }
    }
}

void ChatCubit::handleTyping(const ChatEvent &event) {
    const std::optional<qint64> own = ownClientId();
    const QJsonValue typist = event.data().value(QStringLiteral("clientId"));
    // Typing by this client itself is ignored. The JSON value and the own id are compared in
    // MessageId form.
    if (own && MessageId(typist) == MessageId::fromNumber(*own)) {
        return;
    }
    const std::optional<qint64> conversationId = event.conversationId();
    if (!conversationId) {
        return;
    }
    // Anything other than a JSON true clears the indicator, including false, a missing value or
    // the string "true".
    if (event.data().value(QStringLiteral("isTyping")) != QJsonValue(true)) {
        clearTyping(*conversationId);
        return;
    }
    // The agent id takes precedence over the client id, and the agent name over the client name.
    // With neither id, the throw is caught and logged in handlePublication.
    std::optional<qint64> id = event.integer(QStringLiteral("agentId"));
    if (!id) {
        id = event.integer(QStringLiteral("clientId"));
    }
    if (!id) {
        throw ChatRecordError("typing event without \"agentId\" or \"clientId\"");
    }
    std::optional<QString> name = event.text(QStringLiteral("agentName"));
    if (!name) {
        name = event.text(QStringLiteral("clientName"));
    }
    const TypingState typing{true, *id, name.value_or(QStringLiteral("Unknown")),
                             event.text(QStringLiteral("type")).value_or(QString()), *conversationId};
    emit(state().with([&](ChatState &s) { s.typingMap.insert(*conversationId, typing); }));
    // Armed after the emit, so the expiry applies to the indicator just stored for this
    // conversation.
    armTypingExpiry(*conversationId);
}

namespace {

// The call an ending names ("callId", else "uuid"), when it names one.
std::optional<QString> endedCallId(const QJsonObject &data) {
    // "callId" is tried before "uuid", and empty strings are skipped. {"callId":"", "uuid":"u1"}
    // yields "u1".
    for (const char *key : {"callId", "uuid"}) {
        const QJsonValue value = data.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty()) {
            return value.toString();
        }
    }
    return std::nullopt;
}

}  // namespace

void ChatCubit::handleCallEvent(const ChatEvent &event) {
    CallEventSink *calls = services_.calls;
    if (calls == nullptr) {
        services_.logger.warning(QStringLiteral("Chat: no call engine for \"") + event.name() + u'"');
        return;
    }
    if (event.name() == QLatin1String("incoming_call")) {
        if (!calls->isCallRecord(event.data())) {
            throw ChatRecordError("incoming_call without a readable call record");
        }
        calls->canShowCallScreen(true);
        calls->addIncomingCall(event.data());
    } else if (event.name() == QLatin1String("call_ended") || calls->isRinging()) {
        calls->addCallEnded(calls->isLocal(), false, endedCallId(event.data()));
    }
}

QCoro::Task<void> ChatCubit::handleMessageSent(const ChatEvent &event) {
    // Captured before any await. The non-self path checks it after each await so that no state is
    // emitted or notification posted once it turns false.
    const Liveness live = liveness();
    const std::optional<qint64> conversationId = event.conversationId();
    if (!conversationId) {
        co_return;
    }
    // A message for a conversation missing from the list is only logged, with the known ids, and
    // causes no state change.
    if (!state().conversations.contains(*conversationId)) {
        QStringList known;
        for (const qint64 id : state().conversations.ids()) {
            known.append(QString::number(id));
        }
        services_.logger.info(QStringLiteral("Received message for unknown conversation: ") +
                              QString::number(*conversationId) + QStringLiteral(" conversations: ") +
                              known.join(QStringLiteral(", ")));
        co_return;
    }
    const GetChatMessagesItem message = GetChatMessagesItem::fromJson(event.data());
    const std::optional<qint64> own = ownClientId();
    // A message counts as the client's own only when an own id exists and equals the sender's
    // client id.
    const bool fromSelf = own && message->senderClientId == own;
    const bool isSelected = state().selectedId() == conversationId;

    if (fromSelf) {
        // The event's top-level "messageId" takes precedence over the id inside the parsed
        // message. Without either, the own message is dropped.
        std::optional<qint64> messageId = normalizeConversationId(event.data().value(QStringLiteral("messageId")));
        if (!messageId) {
            messageId = message->id.number();
        }
        const std::optional<QString> tempId = event.text(QStringLiteral("tempId"));
        if (!messageId) {
            co_return;
        }
        if (tempId) {
            const ChatState replaced =
                ChatStateOps::updateTempMessageId(state(), *messageId, event.statuses(), message, *tempId, own);
            // An unchanged state means no pending message carried this tempId. The message is then
            // treated as one sent from elsewhere.
            if (!(replaced == state())) {
                touchConversation(*conversationId);
                emit(replaced);
                co_return;
            }
        }
        // Sent from another device, or forwarded here: it joins the thread like any
        // message, without read marking or a notification.
        if (isSelected) {
            const GetChatMessagesItem withId =
                message.with([&](GetChatMessagesItemFields &f) { f.id = MessageId::fromNumber(*messageId); });
            emit(state().with([&](ChatState &s) {
                s.selectedConversationMessages = ChatStateOps::addMessage(s.selectedConversationMessages, withId);
            }));
        }
        co_await updateConversation(*conversationId);
        co_return;
    }

    // A message from someone else clears their typing indicator. It is stored as newMessage
    // whether or not its thread is open.
    clearTyping(*conversationId);
    emit(state().with([&](ChatState &s) {
        if (isSelected) {
            s.selectedConversationMessages = ChatStateOps::addMessage(s.selectedConversationMessages, message);
        }
        s.newMessage = message;
    }));

    // Read only while the client can see it: the thread open in a focused window.
    if (isChatScreenOpen && state().selectedId() == conversationId) {
        const bool focused = co_await windowFocused();
        if (!live) {
            co_return;
        }
        // Screen, selection and focus are checked again after the await, because any of them may
        // have changed meanwhile.
        if (focused && isChatScreenOpen && state().selectedId() == conversationId) {
            co_await markMessagesAsRead();
        }
    }
    if (!live) {
        co_return;
    }
    co_await updateConversation(*conversationId);
    if (!live) {
        co_return;
    }
    co_await notifyNewMessage(*conversationId, message);
}

// Any failure of the focus query counts as unfocused, so notifyNewMessage then goes on to post the
// notification.
QCoro::Task<bool> ChatCubit::windowFocused() {
    LoggerRepository &logger = services_.logger;
    try {
        co_return co_await services_.windowFocus.isWindowFocused();
    } catch (const std::exception &error) {
        logger.error(QStringLiteral("[Notif] isWindowFocused() threw: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        logger.error(QStringLiteral("[Notif] isWindowFocused() threw: unknown error"));
    }
    co_return false;
}

QCoro::Task<void> ChatCubit::notifyNewMessage(qint64 conversationId, GetChatMessagesItem message) {
    const Liveness live = liveness();
    const bool focused = co_await windowFocused();
    if (!live) {
        co_return;
    }
    services_.logger.info(focusCheckLine(focused, conversationId));
    // No notification while the window is focused or the conversation is muted. A conversation
    // missing from the list counts as unmuted and as a direct chat.
    if (focused) {
        co_return;
    }
    const GetChatItem *conversation = state().conversations.find(conversationId);
    if (conversation != nullptr && (*conversation)->isMuted) {
        services_.logger.info(QStringLiteral("[Notif] conversation ") + QString::number(conversationId) +
                              QStringLiteral(" is muted, no notification"));
        co_return;
    }
    // The sender is the user name, or else the client name. In a group named "Team", sender "N"
    // sending "hi" gives title "Team" and body "N: hi". A direct chat gives title "N" and body
    // "hi", with a fixed title when there is no sender.
    const std::optional<QString> sender = message->senderUserName ? message->senderUserName : message->senderClientName;
    QString title;
    QString body;
    if (conversation != nullptr && (*conversation)->isGroup) {
        title = (*conversation)->name;
        body = sender ? *sender + QStringLiteral(": ") + message->content : message->content;
    } else {
        title = sender.value_or(QStringLiteral("Velmora"));
        body = message->content;
    }
    LoggerRepository &logger = services_.logger;
    logger.info(postingLine(title, body));
    try {
        co_await services_.notifications.showChatNotification(title, body, chatNotificationPayload(conversationId));
        logger.info(QStringLiteral("[Notif] showChatNotification() completed"));
    } catch (const std::exception &error) {
        logger.error(QStringLiteral("[Notif] showChatNotification() threw: ") + QString::fromUtf8(error.what()));
    }
}
