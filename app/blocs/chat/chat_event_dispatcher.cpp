/*
 * Turns each real-time publication on a conversation channel into a change of the chat state, an
 * action of the call engine or a desktop notification. onPublication starts handlePublication
 * detached. That coroutine decodes the event, checks it against its channel and passes it to
 * handleEvent, which branches by event name into the typing, call and message-sent handlers or
 * applies ChatStateOps updates itself. Every change reads context_.state() and goes out through
 * context_.emit, so each step builds on the last emitted state. Typing notices share one
 * single-shot timer, kept set for the earliest deadline in typingDeadlines_, and notification
 * payloads are cached per conversation.
 */
#include "blocs/chat/chat_event_dispatcher.h"

#include <QDeadlineTimer>
#include <QTimer>

#include "blocs/chat/chat_event.h"
#include "blocs/chat/chat_log.h"
#include "blocs/chat/chat_paging.h"
#include "blocs/chat/chat_state_ops.h"
#include "blocs/chat/chat_subscriptions.h"
#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "models/chat/chat_json.h"
#include "realtime/types.h"

namespace {

// Compared, through kAgentValue, against the editedBy, deletedBy and readBy members. An edit,
// deletion or read receipt with any other value there leaves the state unchanged.
const QString kAgent = QStringLiteral("agent");

// Built outside the coroutines: GCC 12 cannot compile braced lists of literals inside them.
QJsonObject chatNotificationPayload(qint64 conversationId) {
    // The id goes in as a decimal string rather than a JSON number: conversation 42 gives "42".
    return QJsonObject{{QStringLiteral("eventType"), QStringLiteral("chat")},
                       {QStringLiteral("conversationId"), QString::number(conversationId)}};
}

// Defined after kAgent in the same file, so kAgent is already constructed when this value copies
// it. Swapping the two definitions would read an unconstructed string during static
// initialization.
const QJsonValue kAgentValue(kAgent);

// Built as one string so the debug stream, with noquote, prints it as a single unquoted line;
// focused becomes the word true or false.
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

}  // namespace

// Returns at once: handling runs as a detached coroutine, so a slow or failing event does not hold
// up the next publication. The channel and payload are passed by value into the coroutine frame,
// so they outlive this call.
void ChatEventDispatcher::onPublication(const QString &channel, const realtime::Publication &publication) {
    Detached::run(handlePublication(channel, publication.data), QStringLiteral("chat publication"));
}

QCoro::Task<void> ChatEventDispatcher::handlePublication(QString channel, QByteArray data) {
    LoggerRepository &logger = context_.logger();  // the cubit may be gone when a step fails
    // A publication that does not read, or that names another conversation than its
    // channel's, ends here; the channel and later publications are not affected.
    std::optional<ChatEvent> event;
    // Only std::exception is caught here. The failure is logged with the channel and the
    // publication is dropped.
    try {
        event = ChatEvent::decode(data);
    } catch (const std::exception &error) {
        context_.logger().warning(QStringLiteral("Chat: ignored publication on ") + channel + QStringLiteral(": ") +
                                  QString::fromUtf8(error.what()));
        co_return;
    }
    // A channel name that yields no conversation id ends handling silently, without a log line.
    const std::optional<qint64> channelId = chatChannelConversationId(channel);
    if (!channelId) {
        co_return;
    }
    // An event with no conversation id of its own passes; only a mismatch is rejected, such as
    // conversationId 7 arriving on conversation 9's channel.
    if (event->hasConversationId() && event->conversationId() != channelId) {
        context_.logger().warning(QStringLiteral("Chat: ignored \"") + event->name() + QStringLiteral("\" on ") +
                                  channel + QStringLiteral(" naming another conversation"));
        co_return;
    }
    // Payloads carry message text and call secrets: only their member names are logged.
    qCDebug(lcChatEvents).noquote() << "Received event:" << event->name() << "on channel:" << channel
                                    << event->describeMembers();
    // Errors while handling, such as ChatRecordError from a typing or incoming-call event that
    // lacks data, end this event only. The event stays alive in this frame across the await, so
    // its name can still be logged afterwards.
    try {
        co_await handleEvent(*event);
    } catch (const std::exception &error) {
        logger.warning(QStringLiteral("Chat: handling \"") + event->name() + QStringLiteral("\" on ") + channel +
                       QStringLiteral(" stopped: ") + QString::fromUtf8(error.what()));
    }
}

// Works in three steps. The first chain handles typing, agent edits and agent deletions. Next, any
// event whose readBy is the agent marks its conversation's last message read. A second chain then
// handles read receipts, new messages, call events and reactions, so message_read can take effect
// in both of the later steps.
QCoro::Task<void> ChatEventDispatcher::handleEvent(const ChatEvent &event) {
    const QString &name = event.name();
    // One timestamp serves every update made for this event.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (name == QLatin1String("typing")) {
        handleTyping(event);
    } else if (name == QLatin1String("message_edited") && event.equals(QStringLiteral("editedBy"), kAgentValue)) {
        const std::optional<qint64> messageId = event.integer(QStringLiteral("messageId"));
        const std::optional<QString> content = event.text(QStringLiteral("content"));
        ChatState next = context_.state();
        if (messageId) {
            // Caption, content and mentions come from the event. The fourth member is false here
            // and true for a deletion.
            next = ChatStateOps::updateMessage(
                next, *messageId, {event.text(QStringLiteral("caption")), content, event.mentions(), false}, now);
        }
        // The conversation's preview gets the new content even when messageId is missing.
        if (const std::optional<qint64> conversationId = event.conversationId()) {
            next = ChatStateOps::updateConversationLastMessage(next, *conversationId, content, messageId, std::nullopt,
                                                               false, now);
        }
        // Both updates build on next and are emitted together. If the event has neither id, the
        // unchanged state is emitted.
        context_.emit(next);
    } else if (name == QLatin1String("message_deleted") && event.equals(QStringLiteral("deletedBy"), kAgentValue)) {
        ChatState next = context_.state();
        if (const std::optional<qint64> messageId = event.integer(QStringLiteral("messageId"))) {
            // Caption, content and mentions are left unset; only the fourth member is true.
            next = ChatStateOps::updateMessage(next, *messageId, {std::nullopt, std::nullopt, std::nullopt, true}, now);
        }
        if (const std::optional<qint64> conversationId = event.conversationId()) {
            // The preview takes the event's lastMessage value, not the deleted message's content.
            next = ChatStateOps::updateConversationLastMessage(next, *conversationId, std::nullopt, std::nullopt,
                                                               event.lastMessage(), true, now);
        }
        context_.emit(next);
    }

    // Applies to any event name carrying readBy equal to the agent, including message_read, which
    // also runs the branch below.
    if (event.equals(QStringLiteral("readBy"), kAgentValue)) {
        if (const std::optional<qint64> conversationId = event.conversationId()) {
            context_.emit(ChatStateOps::markConversationLastMessageAsRead(context_.state(), *conversationId));
        }
    }

    if (name == QLatin1String("message_read") && event.equals(QStringLiteral("readBy"), kAgentValue)) {
        const std::optional<qint64> conversationId = event.conversationId();
        // Per-message statuses are applied only to the selected conversation; for any other
        // conversation only the preview step above has an effect.
        if (conversationId && conversationId == context_.state().selectedId()) {
            context_.emit(ChatStateOps::markCurrentConversationMessagesAsRead(context_.state(), *conversationId,
                                                                              event.statuses()));
        }
    } else if (name == QLatin1String("message_sent")) {
        // Awaited, so a failure in it reaches the catch in handlePublication.
        co_await handleMessageSent(event);
    } else if (name == QLatin1String("incoming_call") || name == QLatin1String("call_ended") ||
               name == QLatin1String("end_duplicate")) {
        handleCallEvent(event);
    } else if (name == QLatin1String("message_reaction_updated")) {
        const std::optional<qint64> messageId = event.integer(QStringLiteral("messageId"));
        const std::optional<QJsonObject> raw =
            ChatJson::optionalObject(event.data(), QStringLiteral("reactionsMap"), "eventData");
        if (messageId && raw) {
            QMap<QString, MessageReactionData> reactions;
            for (auto it = raw->begin(); it != raw->end(); ++it) {
                // Each key of reactionsMap becomes one MessageReactionData. The whole map is then
                // set on the message in one emit.
                reactions.insert(it.key(), MessageReactionData::fromJson(ChatJson::objectElement(
                                               it.value(), QStringLiteral("reactionsMap"), "eventData")));
            }
            context_.emit(ChatStateOps::updateMessageReactionsMap(context_.state(), *messageId, reactions));
        }
    }
}

// A start notice records who is typing and pushes the conversation's expiry back; a stop notice
// clears the entry at once.
void ChatEventDispatcher::handleTyping(const ChatEvent &event) {
    const std::optional<qint64> own = context_.ownClientId();
    const QJsonValue typist = event.data().value(QStringLiteral("clientId"));
    // The user's own typing is ignored. The comparison is made between MessageId values, not
    // between raw JSON values.
    if (own && MessageId(typist) == MessageId::fromNumber(*own)) {
        return;
    }
    const std::optional<qint64> conversationId = event.conversationId();
    if (!conversationId) {
        return;
    }
    // Anything but JSON true counts as stopped typing, including a missing member or the string
    // "true".
    if (event.data().value(QStringLiteral("isTyping")) != QJsonValue(true)) {
        clearTyping(*conversationId);
        return;
    }
    // agentId is preferred and clientId is the fallback. With neither present, the throw ends only
    // this event in handlePublication.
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
    // A missing name falls back to "Unknown" and a missing type to an empty string.
    const TypingState typing{true, *id, name.value_or(QStringLiteral("Unknown")),
                             event.text(QStringLiteral("type")).value_or(QString()), *conversationId};
    // A typist's repeated notice changes nothing shown: only the expiry moves on, without
    // copying the state to find that out.
    const TypingMap &shown = context_.state().typingMap;
    const TypingMap::const_iterator current = shown.constFind(*conversationId);
    if (current == shown.cend() || !(*current == typing)) {
        context_.emit(context_.state().with([&](ChatState &s) { s.typingMap.insert(*conversationId, typing); }));
    }
    // The deadline moves on even when nothing was emitted, so a steady stream of notices keeps the
    // entry shown.
    armTypingExpiry(*conversationId);
}

namespace {

// The call an ending names ("callId", else "uuid"), when it names one.
std::optional<QString> endedCallId(const QJsonObject &data) {
    // callId is tried before uuid, and an empty or non-string value counts as absent: {callId:"",
    // uuid:"u1"} gives "u1".
    for (const char *key : {"callId", "uuid"}) {
        const QJsonValue value = data.value(QLatin1String(key));
        if (value.isString() && !value.toString().isEmpty()) {
            return value.toString();
        }
    }
    return std::nullopt;
}

}  // namespace

// Without a call engine, every call event is logged and dropped.
void ChatEventDispatcher::handleCallEvent(const ChatEvent &event) {
    CallEventSink *calls = context_.services().calls;
    if (calls == nullptr) {
        context_.logger().warning(QStringLiteral("Chat: no call engine for \"") + event.name() + u'"');
        return;
    }
    if (event.name() == QLatin1String("incoming_call")) {
        // A record that fails the engine's check throws before the call screen is enabled.
        if (!calls->isCallRecord(event.data())) {
            throw ChatRecordError("incoming_call without a readable call record");
        }
        calls->canShowCallScreen(true);
        calls->addIncomingCall(event.data());
    } else if (event.name() == QLatin1String("call_ended") || calls->isRinging()) {
        calls->addCallEnded(calls->isLocal(), false, endedCallId(event.data()));
    }
}

// The user's own message either replaces its temporary copy or joins the thread. A message from
// someone else joins the thread, is marked read if visible, and may otherwise raise a
// notification.
QCoro::Task<void> ChatEventDispatcher::handleMessageSent(const ChatEvent &event) {
    // Taken before the first await; each resume checks it before touching state again.
    const ChatLiveness live = context_.liveness();
    const std::optional<qint64> conversationId = event.conversationId();
    if (!conversationId) {
        co_return;
    }
    // A message for a conversation missing from the loaded list is dropped, not fetched.
    if (!context_.state().conversations.contains(*conversationId)) {
        qCDebug(lcChatEvents) << "Received message for unknown conversation:" << *conversationId << "of"
                              << context_.state().conversations.size() << "known";
        co_return;
    }
    const GetChatMessagesItem message = GetChatMessagesItem::fromJson(event.data());
    const std::optional<qint64> own = context_.ownClientId();
    // fromSelf needs both a known own client id and a matching sender. With no own id, every
    // message counts as someone else's.
    const bool fromSelf = own && message->senderClientId == own;
    const bool isSelected = context_.state().selectedId() == conversationId;

    if (fromSelf) {
        // The event's messageId wins and the parsed record's id is the fallback. With neither, an
        // own message is ignored.
        std::optional<qint64> messageId = normalizeConversationId(event.data().value(QStringLiteral("messageId")));
        if (!messageId) {
            messageId = message->id.number();
        }
        const std::optional<QString> tempId = event.text(QStringLiteral("tempId"));
        if (!messageId) {
            co_return;
        }
        // A matching temp id gives a state that differs from the current one. The conversation is
        // then touched, which makes a fetchConversation already under way for it drop its answer,
        // and handling ends. An equal state means no match, and the message is handled as below.
        if (tempId) {
            const ChatState replaced = ChatStateOps::updateTempMessageId(context_.state(), *messageId, event.statuses(),
                                                                         message, *tempId, own);
            if (!(replaced == context_.state())) {
                context_.touchConversation(*conversationId);
                context_.emit(replaced);
                co_return;
            }
        }
        // Sent from another device, or forwarded here: it joins the thread like any
        // message, without read marking or a notification.
        if (isSelected) {
            // The record is given the resolved id before it is added to the thread.
            const GetChatMessagesItem withId =
                message.with([&](GetChatMessagesItemFields &f) { f.id = MessageId::fromNumber(*messageId); });
            context_.emit(context_.state().with([&](ChatState &s) {
                s.selectedConversationMessages = ChatStateOps::addMessage(s.selectedConversationMessages, withId);
            }));
        }
        // Awaited, so the conversation's list entry is refreshed before this event's handling
        // ends.
        co_await paging_.updateConversation(*conversationId);
        co_return;
    }

    // A message from someone else clears the conversation's typing entry and its deadline.
    clearTyping(*conversationId);
    context_.emit(context_.state().with([&](ChatState &s) {
        if (isSelected) {
            s.selectedConversationMessages = ChatStateOps::addMessage(s.selectedConversationMessages, message);
        }
        // newMessage is set for every incoming message, whether or not its conversation is
        // selected.
        s.newMessage = message;
    }));

    // Read only while the client can see it: the thread open in a focused window.
    if (chatScreenOpen_ && context_.state().selectedId() == conversationId) {
        // Screen and selection are checked again after the focus query, since either may change
        // while it runs.
        const bool focused = co_await windowFocused();
        if (!live) {
            co_return;
        }
        if (focused && chatScreenOpen_ && context_.state().selectedId() == conversationId) {
            co_await paging_.markMessagesAsRead();
        }
    }
    if (!live) {
        co_return;
    }
    // The notification reads the record fetched after the message came. A backlog of
    // messages waits for its fetches as small callbacks holding only what is shown.
    std::optional<QString> sender = message->senderUserName ? message->senderUserName : message->senderClientName;
    // Not awaited: this coroutine ends at once. The callback posts the notification only when the
    // refresh reports that it ran and the liveness token still holds.
    paging_.updateConversation(*conversationId, [this, live, conversationId = *conversationId,
                                                 sender = std::move(sender), content = message->content](bool ran) {
        if (ran && live) {
            Detached::run(notifyNewMessage(conversationId, sender, content), QStringLiteral("chat notification"));
        }
    });
}

// Any failure of the focus query counts as not focused, so a notification is still posted instead
// of the event failing.
QCoro::Task<bool> ChatEventDispatcher::windowFocused() {
    LoggerRepository &logger = context_.logger();
    try {
        co_return co_await context_.services().windowFocus.isWindowFocused();
    } catch (const std::exception &error) {
        logger.error(QStringLiteral("[Notif] isWindowFocused() threw: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        logger.error(QStringLiteral("[Notif] isWindowFocused() threw: unknown error"));
    }
    co_return false;
}

// Posts only when the window is unfocused and the conversation is not muted.
QCoro::Task<void> ChatEventDispatcher::notifyNewMessage(qint64 conversationId, std::optional<QString> sender,
                                                        QString content) {
    const ChatLiveness live = context_.liveness();
    const bool focused = co_await windowFocused();
    if (!live) {
        co_return;
    }
    qCDebug(lcChatEvents).noquote() << focusCheckLine(focused, conversationId);
    if (focused) {
        co_return;
    }
    // A conversation no longer in the list is notified like a one-to-one chat.
    const GetChatItem *conversation = context_.state().conversations.find(conversationId);
    if (conversation != nullptr && (*conversation)->isMuted) {
        qCDebug(lcChatEvents) << "[Notif] conversation" << conversationId << "is muted, no notification";
        co_return;
    }
    QString title;
    QString body;
    // A group uses its name as the title and prefixes the sender: sender X with content Hi gives
    // the body "X: Hi". Otherwise the sender is the title, with a fixed application name when
    // there is no sender.
    if (conversation != nullptr && (*conversation)->isGroup) {
        title = (*conversation)->name;
        body = sender ? *sender + QStringLiteral(": ") + content : content;
    } else {
        title = sender.value_or(QStringLiteral("Velmora"));
        body = content;
    }
    // Taken before the await, so errors from the notification service can still be logged.
    LoggerRepository &logger = context_.logger();
    qCDebug(lcChatEvents).noquote() << postingLine(title, body);
    try {
        co_await context_.services().notifications.showChatNotification(title, body,
                                                                        notificationPayload(conversationId));
        qCDebug(lcChatEvents) << "[Notif] showChatNotification() completed";
    } catch (const std::exception &error) {
        logger.error(QStringLiteral("[Notif] showChatNotification() threw: ") + QString::fromUtf8(error.what()));
    }
}

ChatEventDispatcher::~ChatEventDispatcher() {
    // The timer is also a child of the owner. Deleting it here removes it from that parent, so the
    // owner does not delete it a second time.
    delete typingExpiry_;
}

// One timer for every typing conversation, set for the earliest expiry: a notice only
// moves its conversation's deadline, so a busy stream of notices neither makes timers
// nor restarts one per keystroke of an agent.
void ChatEventDispatcher::armTypingExpiry(qint64 conversationId) {
    // Created on first use. The owner is both its parent and the connection's context, so the
    // timeout stops reaching the lambda once the owner is destroyed.
    if (typingExpiry_ == nullptr) {
        typingExpiry_ = new QTimer(&context_.owner());
        typingExpiry_->setSingleShot(true);
        typingExpiry_->setTimerType(Qt::PreciseTimer);
        QObject::connect(typingExpiry_, &QTimer::timeout, &context_.owner(), [this] { expireTyping(); });
    }
    // Replaces this conversation's deadline: with a 5 s expiry, notices at t=0 and t=2 s lapse at
    // t=7 s.
    typingDeadlines_.insert(conversationId, QDeadlineTimer(context_.timing().typingExpiry, Qt::PreciseTimer));
    // A running timer is left alone even though this deadline is later. expireTyping sets the
    // timer again for whatever remains.
    if (!typingExpiry_->isActive()) {
        typingExpiry_->start(context_.timing().typingExpiry);
    }
}

// Lapsed conversations are collected and the timer is set again for the nearest remaining deadline
// before any state is emitted. With 0 and 1200 ms left, the first entry expires and the timer
// restarts for 1200 ms.
void ChatEventDispatcher::expireTyping() {
    QList<qint64> expired;
    std::optional<qint64> nextMs;
    for (auto it = typingDeadlines_.begin(); it != typingDeadlines_.end();) {
        const qint64 remaining = it->remainingTime();
        if (remaining == 0) {
            expired.append(it.key());
            it = typingDeadlines_.erase(it);
        } else {
            nextMs = nextMs ? std::min(*nextMs, remaining) : remaining;
            ++it;
        }
    }
    if (nextMs) {
        typingExpiry_->start(std::chrono::milliseconds(*nextMs));
    }
    for (const qint64 conversationId : std::as_const(expired)) {
        // Emits stop as soon as the context is closed; the remaining entries stay shown.
        if (context_.isClosed()) {
            return;
        }
        context_.emit(ChatStateOps::withoutTyping(context_.state(), conversationId));
    }
}

// The timer stops only when no deadline is left. The state is emitted only if the conversation's
// entry is shown.
void ChatEventDispatcher::clearTyping(qint64 conversationId) {
    typingDeadlines_.remove(conversationId);
    if (typingDeadlines_.isEmpty() && typingExpiry_ != nullptr) {
        typingExpiry_->stop();
    }
    if (context_.state().typingMap.contains(conversationId)) {
        context_.emit(ChatStateOps::withoutTyping(context_.state(), conversationId));
    }
}

// Only the deadlines and the timer are dropped; entries already in typingMap stay until the state
// is replaced.
void ChatEventDispatcher::cancelTypingTimers() {
    typingDeadlines_.clear();
    if (typingExpiry_ != nullptr) {
        typingExpiry_->stop();
    }
}

// Building a JSON object costs more than the rest of a notification: each conversation's
// payload is made once and shared.
QJsonObject ChatEventDispatcher::notificationPayload(qint64 conversationId) {
    constexpr qsizetype kPayloadsKept = 1024;
    if (const auto known = notificationPayloads_.constFind(conversationId); known != notificationPayloads_.cend()) {
        return *known;
    }
    // Beyond 1024 entries the whole cache is dropped and refilled, which bounds its size without
    // per-entry bookkeeping.
    if (notificationPayloads_.size() >= kPayloadsKept) {
        notificationPayloads_.clear();
    }
    return *notificationPayloads_.insert(conversationId, chatNotificationPayload(conversationId));
}
