/*
 * Implements the fake backend's chat and real-time routes on top of store_. Handlers resolve their
 * targets through conversationFor and messageFor, which turn anything outside the caller's
 * conversations into a 404. They then change the store and announce the change with publish on the
 * conversation, reusing the store's JSON builders so that events match later reads. Most routes
 * read a JSON body through requireText and requireInteger, while sending and deleting read
 * multipart form fields through the local integerField and textField helpers. Real-time routes
 * hand out random tokens, remember them in store_, and use mayUseChannel to decide which channels
 * a client may use.
 */
#include <QJsonArray>
#include <QUuid>

#include <algorithm>

#include "fake_backend.h"

// Conversations, messages and real-time service access.

namespace {

const QString kPost = QStringLiteral("POST");
const QString kGet = QStringLiteral("GET");

// Lowercases the type, then checks it in order. For example, "IMAGE/PNG" gives "image",
// "text/plain" gives "document", and anything unmatched gives "other".
QString attachmentKind(const QByteArray &contentType) {
    const QString type = QString::fromUtf8(contentType).toLower();
    if (type.startsWith(u"image/"))
        return QStringLiteral("image");
    if (type.startsWith(u"video/"))
        return QStringLiteral("video");
    if (type.startsWith(u"audio/"))
        return QStringLiteral("audio");
    if (type.startsWith(u"application/pdf") || type.startsWith(u"text/") || type.contains(u"document"))
        return QStringLiteral("document");
    return QStringLiteral("other");
}

// Only the first field with this name is used. A present but non-numeric value always throws, even
// when the field is not required. A missing optional field yields 0.
qint64 integerField(const QList<QPair<QString, QString>> &fields, const QString &name, bool required) {
    for (const auto &[key, value] : fields) {
        if (key == name) {
            bool ok = false;
            const qint64 number = value.toLongLong(&ok);
            if (!ok) {
                throw FakeBadRequest{name + QStringLiteral(" must be a decimal number")};
            }
            return number;
        }
    }
    if (required) {
        throw FakeBadRequest{name + QStringLiteral(" is required")};
    }
    return 0;
}

// A field sent empty returns an empty string rather than nullopt, so callers can tell it apart
// from a missing field.
std::optional<QString> textField(const QList<QPair<QString, QString>> &fields, const QString &name) {
    for (const auto &[key, value] : fields) {
        if (key == name) {
            return value;
        }
    }
    return std::nullopt;
}

QString randomToken(const QString &prefix) {
    // Id128 renders the UUID as 32 hex digits with no braces or dashes.
    return prefix + QUuid::createUuid().toString(QUuid::Id128);
}

}  // namespace

FakeConversation *FakeBackend::conversationFor(Call &call, qint64 conversationId) {
    auto found = store_.conversations.find(conversationId);
    // Non-members get the same 404 as a missing id.
    if (found == store_.conversations.end() || !found->clientIds.contains(call.client->id)) {
        throw FakeReply::error(404, QStringLiteral("Conversation not found"));
    }
    return &found.value();
}

FakeMessage *FakeBackend::messageFor(Call &call, qint64 messageId) {
    auto found = store_.messages.find(messageId);
    if (found == store_.messages.end()) {
        throw FakeReply::error(404, QStringLiteral("Message not found"));
    }
    // Called only for its throw: a message in a conversation the caller does not belong to is
    // reported as not found.
    conversationFor(call, found->conversationId);
    return &found.value();
}

bool FakeBackend::mayUseChannel(const FakeClient &client, const QString &channel) const {
    static const QString callPrefix = QStringLiteral("chat:call:");
    // A "chat:call:<callId>" channel belongs to the client that owns the call. This check has to
    // come first, because the plain "chat:" case below would otherwise try to read "call:..." as a
    // number and refuse it.
    if (channel.startsWith(callPrefix)) {
        const auto call = store_.calls.find(channel.mid(callPrefix.size()));
        return call != store_.calls.end() && call->clientId == client.id;
    }
    if (!channel.startsWith(u"chat:")) {
        return false;
    }
    bool ok = false;
    // 5 is the length of "chat:". For example, "chat:42" yields 42, while "chat:abc" fails ok and
    // is refused.
    const qint64 id = channel.mid(5).toLongLong(&ok);
    return ok && store_.conversations.contains(id) && store_.conversations[id].clientIds.contains(client.id);
}

void FakeBackend::addChatRoutes() {
    addRoute(QStringLiteral("/getChats"), kPost, true, [this](Call &call) {
        const qint64 limit = requireInteger(call.body, QStringLiteral("limit"));
        const qint64 offset = requireInteger(call.body, QStringLiteral("offset"));
        QList<const FakeConversation *> mine;
        for (const FakeConversation &conversation : store_.conversations) {
            if (conversation.clientIds.contains(call.client->id)) {
                mine.append(&conversation);
            }
        }
        // A conversation with no messages is ranked by its own creation time. Each comparison
        // rescans the messages through lastMessageOf.
        auto activity = [this](const FakeConversation *conversation) {
            const FakeMessage *last = store_.lastMessageOf(conversation->id);
            return last != nullptr ? last->createdAt : conversation->createdAt;
        };
        // Sorts by latest activity first. stable_sort keeps the store's iteration order among
        // conversations with equal activity.
        std::stable_sort(mine.begin(), mine.end(), [&](const FakeConversation *a, const FakeConversation *b) {
            return activity(a) > activity(b);
        });
        QJsonArray page;
        // Offset and limit select a window. For example, with 5 conversations, offset 3 and limit
        // 4 return indices 3 and 4. A negative offset, or a limit of zero or less, gives an empty
        // page.
        for (qint64 i = offset; i >= 0 && i < mine.size() && i < offset + limit; ++i) {
            page.append(store_.conversationJson(*mine[i], call.client->id));
        }
        return FakeReply::data(page);
    });

    addRoute(QStringLiteral("/getChatInfo"), kPost, true, [this](Call &call) {
        const FakeConversation *conversation =
            conversationFor(call, requireInteger(call.body, QStringLiteral("conversationId")));
        return FakeReply::data(store_.conversationJson(*conversation, call.client->id));
    });

    addRoute(QStringLiteral("/getChatMessages"), kPost, true, [this](Call &call) {
        const FakeConversation *conversation =
            conversationFor(call, requireInteger(call.body, QStringLiteral("conversationId")));
        const qint64 limit = requireInteger(call.body, QStringLiteral("limit"));
        const qint64 offset = requireInteger(call.body, QStringLiteral("offset"));
        QList<const FakeMessage *> thread = store_.messagesOf(conversation->id);
        std::reverse(thread.begin(), thread.end());  // newest first; offset 0 is the latest page
        QJsonArray page;
        // Uses the same windowing as getChats, counted over the reversed list.
        for (qint64 i = offset; i >= 0 && i < thread.size() && i < offset + limit; ++i) {
            page.append(store_.messageJson(*thread[i]));
        }
        return FakeReply::data(page);
    });

    addRoute(QStringLiteral("/markMessagesAsRead"), kPost, true, [this](Call &call) {
        const FakeConversation *conversation =
            conversationFor(call, requireInteger(call.body, QStringLiteral("conversationId")));
        QJsonArray statuses;
        for (const FakeMessage *message : store_.messagesOf(conversation->id)) {
            // messagesOf yields const pointers, so the stored message is looked up again by id in
            // order to change it.
            FakeMessage &stored = store_.messages[message->id];
            // Skips the client's own messages and those it has already read. A second call
            // therefore marks nothing and reports markedCount 0.
            if (stored.senderClientId != call.client->id && !stored.readByClients.contains(call.client->id)) {
                stored.readByClients.insert(call.client->id);
                statuses.append(QJsonObject{{QStringLiteral("messageId"), stored.id},
                                            {QStringLiteral("isRead"), true},
                                            {QStringLiteral("isDelivered"), true},
                                            {QStringLiteral("recipientClientId"), call.client->id},
                                            {QStringLiteral("readAt"), fakeIsoTime(QDateTime::currentDateTimeUtc())}});
            }
        }
        // The event is published even when nothing changed; in that case it carries an empty
        // messagesStatus list.
        publish(conversation->id, QStringLiteral("message_read"),
                {{QStringLiteral("conversationId"), conversation->id},
                 {QStringLiteral("readBy"), QStringLiteral("client")},
                 {QStringLiteral("messagesStatus"), statuses}});
        return FakeReply::data(QJsonObject{{QStringLiteral("conversationId"), conversation->id},
                                           {QStringLiteral("markedCount"), statuses.size()}});
    });

    addRoute(QStringLiteral("/sendChatMessage"), kPost, true, [this](Call &call) {
        // This route reads multipart form fields, not the JSON body, which is why it uses
        // integerField and textField.
        const auto fields = call.request.formFields();
        FakeMessage message;
        message.conversationId =
            conversationFor(call, integerField(fields, QStringLiteral("conversationId"), true))->id;
        message.senderClientId = call.client->id;
        message.senderName = call.client->name;
        message.content = textField(fields, QStringLiteral("content")).value_or(QString());
        message.tempId = textField(fields, QStringLiteral("tempId")).value_or(QString());
        message.caption = textField(fields, QStringLiteral("caption"));
        // The reply id is parsed only when the field is present. Passing true then only makes a
        // non-numeric value fail.
        if (textField(fields, QStringLiteral("replyToMessageId"))) {
            message.replyToMessageId = integerField(fields, QStringLiteral("replyToMessageId"), true);
        }
        for (const FormPart &part : call.request.formFiles()) {
            // Each file is stored through storeUpload before the empty-message check. The name,
            // URL and upload name come from its result, and "url" repeats "fileUrl".
            const QJsonObject upload = storeUpload(part);
            message.media.append(
                QJsonObject{{QStringLiteral("name"), upload.value(QStringLiteral("originalFileName"))},
                            {QStringLiteral("size"), part.body.size()},
                            {QStringLiteral("type"), attachmentKind(part.contentType)},
                            {QStringLiteral("fileUrl"), upload.value(QStringLiteral("fileUrl"))},
                            {QStringLiteral("url"), upload.value(QStringLiteral("fileUrl"))},
                            {QStringLiteral("mimeType"), QString::fromUtf8(part.contentType)},
                            {QStringLiteral("uploadName"), upload.value(QStringLiteral("uploadedFileName"))}});
        }
        message.messageType = message.media.isEmpty() ? QStringLiteral("text") : QStringLiteral("media");
        // A message needs text or at least one file; a caption alone is rejected.
        if (message.content.isEmpty() && message.media.isEmpty()) {
            return FakeReply::error(400, QStringLiteral("A message needs content or files"));
        }
        const qint64 id = storeMessage(message);
        QJsonObject stored = store_.messageJson(store_.messages.value(id));
        QJsonObject event = stored;
        event.insert(QStringLiteral("messageId"), id);
        // The event always carries tempId, even when it is empty, whereas messageJson adds it only
        // when it is non-empty.
        event.insert(QStringLiteral("tempId"), message.tempId);
        event.insert(QStringLiteral("messagesStatus"), QJsonArray());
        publish(message.conversationId, QStringLiteral("message_sent"), event);
        return FakeReply::data(stored);
    });

    addRoute(QStringLiteral("/editChatMessage"), kPost, true, [this](Call &call) {
        FakeMessage *message = messageFor(call, requireInteger(call.body, QStringLiteral("messageId")));
        // messageFor has already checked membership. This adds an ownership check, giving 403
        // rather than 404 for another member's message.
        if (message->senderClientId != call.client->id) {
            return FakeReply::error(403, QStringLiteral("Only your own messages can be edited"));
        }
        message->content = requireText(call.body, QStringLiteral("content"));
        // The caption changes only when its key is sent, so an edit without it keeps the old
        // caption.
        if (call.body.contains(QStringLiteral("caption"))) {
            message->caption = optionalTextMember(call.body, QStringLiteral("caption"));
        }
        message->isEdited = true;
        message->editedAt = QDateTime::currentDateTimeUtc();
        publish(message->conversationId, QStringLiteral("message_edited"),
                {{QStringLiteral("messageId"), message->id},
                 {QStringLiteral("conversationId"), message->conversationId},
                 {QStringLiteral("content"), message->content},
                 {QStringLiteral("caption"), message->caption ? QJsonValue(*message->caption) : QJsonValue()},
                 {QStringLiteral("mentions"), QJsonArray()},
                 {QStringLiteral("editedBy"), QStringLiteral("client")}});
        return FakeReply::data(store_.messageJson(*message));
    });

    addRoute(QStringLiteral("/deleteChatMessage"), kPost, true, [this](Call &call) {
        // Like sendChatMessage, this reads the id from form fields, not from the JSON body.
        FakeMessage *message =
            messageFor(call, integerField(call.request.formFields(), QStringLiteral("messageId"), true));
        if (message->senderClientId != call.client->id) {
            return FakeReply::error(403, QStringLiteral("Only your own messages can be deleted"));
        }
        // The id and conversation are copied first because message points into store_.messages and
        // cannot be used after remove.
        const qint64 id = message->id;
        const qint64 conversationId = message->conversationId;
        store_.messages.remove(id);
        // Computed after the removal, so subscribers get the new last message, or null when the
        // conversation is now empty.
        const FakeMessage *last = store_.lastMessageOf(conversationId);
        publish(
            conversationId, QStringLiteral("message_deleted"),
            {{QStringLiteral("messageId"), id},
             {QStringLiteral("conversationId"), conversationId},
             {QStringLiteral("deletedBy"), QStringLiteral("client")},
             {QStringLiteral("lastMessage"), last != nullptr ? QJsonValue(store_.messageJson(*last)) : QJsonValue()}});
        return FakeReply::data(
            QJsonObject{{QStringLiteral("messageId"), id}, {QStringLiteral("conversationId"), conversationId}});
    });

    addRoute(QStringLiteral("/reactOnClientChatMessage"), kPost, true, [this](Call &call) {
        FakeMessage *message = messageFor(call, requireInteger(call.body, QStringLiteral("messageId")));
        const QString emoji = requireText(call.body, QStringLiteral("emoji"));
        // operator[] creates an empty list for a new emoji. Reacting toggles: if the caller's
        // entry is removed, the reaction is undone, and only when nothing was removed is a new
        // entry added. Reacting twice with the same emoji leaves no entry.
        QList<FakeReactor> &reactors = message->reactions[emoji];
        const qsizetype before = reactors.size();
        reactors.removeIf([&](const FakeReactor &reactor) { return reactor.clientId == call.client->id; });
        if (reactors.size() == before) {
            reactors.append(
                FakeReactor{std::nullopt, call.client->id, call.client->name, QDateTime::currentDateTimeUtc()});
        }
        // Drops the key created by operator[] or emptied by the last removal, so reactionsMap
        // never shows a zero count.
        if (reactors.isEmpty()) {
            message->reactions.remove(emoji);
        }
        // Reuses messageJson so the event and the reply match what later reads return.
        const QJsonObject reactionsMap = store_.messageJson(*message).value(QStringLiteral("reactionsMap")).toObject();
        publish(message->conversationId, QStringLiteral("message_reaction_updated"),
                {{QStringLiteral("messageId"), message->id},
                 {QStringLiteral("conversationId"), message->conversationId},
                 {QStringLiteral("reactionsMap"), reactionsMap}});
        return FakeReply::data(
            QJsonObject{{QStringLiteral("messageId"), message->id}, {QStringLiteral("reactionsMap"), reactionsMap}});
    });

    addRoute(QStringLiteral("/forwardClientChatMessage"), kPost, true, [this](Call &call) {
        // Copied by value, so the loop does not keep a pointer into store_.messages while
        // storeMessage adds to it.
        const FakeMessage original = *messageFor(call, requireInteger(call.body, QStringLiteral("messageId")));
        const QJsonValue targets = call.body.value(QStringLiteral("targetConversationIds"));
        if (!targets.isArray()) {
            throw FakeBadRequest{QStringLiteral("targetConversationIds must be a list")};
        }
        QJsonArray copies;
        for (const QJsonValue &target : targets.toArray()) {
            FakeMessage copy = original;
            // Every target must be one of the caller's conversations. A failing target throws
            // after earlier copies have already been stored and published. A non-numeric entry
            // reads as 0.
            copy.conversationId = conversationFor(call, target.toInteger())->id;
            copy.senderClientId = call.client->id;
            copy.senderAgentId.reset();
            // Keeps the first sender across repeated forwards, so a copy of a forwarded message
            // still names the original sender.
            copy.forwardedFromName = original.forwardedFromName.value_or(original.senderName);
            copy.senderName = call.client->name;
            copy.isForwarded = true;
            copy.tempId.clear();
            copy.reactions.clear();
            copy.readByAgents.clear();
            copy.readByClients.clear();
            // Cleared so that the original's timestamp is not carried into the copy.
            copy.createdAt = QDateTime();
            const qint64 id = storeMessage(copy);
            QJsonObject stored = store_.messageJson(store_.messages.value(id));
            // Appended before the two inserts below. Because QJsonObject copies on write, the
            // reply lacks messageId and messagesStatus, while the published event has them.
            copies.append(stored);
            stored.insert(QStringLiteral("messageId"), id);
            stored.insert(QStringLiteral("messagesStatus"), QJsonArray());
            publish(copy.conversationId, QStringLiteral("message_sent"), stored);
        }
        return FakeReply::data(copies);
    });

    addRoute(QStringLiteral("/searchClientConversationMessages"), kPost, true, [this](Call &call) {
        const FakeConversation *conversation =
            conversationFor(call, requireInteger(call.body, QStringLiteral("conversationId")));
        // The search text is trimmed first, so a blank search returns no hits. A limit of zero or
        // less also returns none, because the loop stops before the first match.
        const QString text = requireText(call.body, QStringLiteral("searchText")).trimmed();
        const qint64 limit = requireInteger(call.body, QStringLiteral("limit"));
        QList<const FakeMessage *> thread = store_.messagesOf(conversation->id);
        std::reverse(thread.begin(), thread.end());
        QJsonArray hits;
        for (const FakeMessage *message : thread) {
            if (hits.size() >= limit) {
                break;
            }
            if (!text.isEmpty() && (message->content.contains(text, Qt::CaseInsensitive) ||
                                    message->caption.value_or(QString()).contains(text, Qt::CaseInsensitive))) {
                hits.append(store_.messageJson(*message));
            }
        }
        return FakeReply::data(hits);
    });

    addRoute(QStringLiteral("/notifyClientTyping"), kPost, true, [this](Call &call) {
        const qint64 id = conversationFor(call, requireInteger(call.body, QStringLiteral("conversationId")))->id;
        const QJsonValue typing = call.body.value(QStringLiteral("isTyping"));
        // Only a JSON bool is accepted; a string such as "true" is rejected.
        if (!typing.isBool()) {
            throw FakeBadRequest{QStringLiteral("isTyping must be true or false")};
        }
        publish(id, QStringLiteral("typing"),
                {{QStringLiteral("conversationId"), id},
                 {QStringLiteral("clientId"), call.client->id},
                 {QStringLiteral("clientName"), call.client->name},
                 {QStringLiteral("type"), QStringLiteral("client")},
                 {QStringLiteral("isTyping"), typing}});
        return FakeReply::data(
            QJsonObject{{QStringLiteral("conversationId"), id}, {QStringLiteral("isTyping"), typing}});
    });

    // Builds a handler for one of the per-client flag sets, chosen by a pointer to member. Each
    // call flips the caller's membership and reports the new state under flag. For example, the
    // first mute returns isMuted true and the second returns false.
    auto toggle = [this](const QString &flag, QSet<qint64> FakeConversation::*members) {
        return [this, flag, members](Call &call) {
            FakeConversation *conversation =
                conversationFor(call, requireInteger(call.body, QStringLiteral("conversationId")));
            QSet<qint64> &set = conversation->*members;
            const bool on = !set.contains(call.client->id);
            if (on) {
                set.insert(call.client->id);
            } else {
                set.remove(call.client->id);
            }
            return FakeReply::data(QJsonObject{{QStringLiteral("conversationId"), conversation->id}, {flag, on}});
        };
    };
    addRoute(QStringLiteral("/muteClientConversation"), kPost, true,
             toggle(QStringLiteral("isMuted"), &FakeConversation::mutedBy));
    addRoute(QStringLiteral("/pinClientConversation"), kPost, true,
             toggle(QStringLiteral("isPinned"), &FakeConversation::pinnedBy));
}

void FakeBackend::addRealtimeRoutes() {
    // Returns a null webSocketUrl when the store has no chat service URL.
    addRoute(QStringLiteral("/getChatServiceHost"), kGet, true, [this](Call &) {
        return FakeReply::data(
            QJsonObject{{QStringLiteral("webSocketUrl"),
                         store_.chatServiceUrl ? QJsonValue(*store_.chatServiceUrl) : QJsonValue()}});
    });

    addRoute(QStringLiteral("/getChatConnectToken"), kGet, true, [this](Call &call) {
        const QString token = randomToken(QStringLiteral("rt-"));
        // Each request maps a new token to the client; earlier tokens stay in the store.
        store_.realtimeConnectTokens.insert(token, call.client->id);
        return FakeReply::data(QJsonObject{{QStringLiteral("token"), token}});
    });

    // Shared by both subscription routes. It refuses channels the client may not use with a 403;
    // otherwise it records a fresh token against the channel.
    auto subscriptionToken = [this](Call &call, const QString &channel) {
        if (!mayUseChannel(*call.client, channel)) {
            throw FakeReply::error(403, QStringLiteral("Channel not allowed: ") + channel);
        }
        const QString token = randomToken(QStringLiteral("sub-"));
        store_.realtimeSubscriptionTokens.insert(token, channel);
        return token;
    };

    addRoute(QStringLiteral("/getChatSubscriptionToken"), kPost, true, [subscriptionToken](Call &call) {
        const QString token = subscriptionToken(call, requireText(call.body, QStringLiteral("channel")));
        return FakeReply::data(QJsonObject{{QStringLiteral("token"), token}});
    });

    addRoute(QStringLiteral("/getChatSubscriptionTokenMap"), kPost, true, [subscriptionToken](Call &call) {
        QJsonObject tokens;
        // A missing or non-array channels value gives an empty map. A non-string entry becomes an
        // empty channel name and is refused. One refused channel fails the whole request, but
        // tokens already made for earlier channels stay stored.
        for (const QJsonValue &channel : call.body.value(QStringLiteral("channels")).toArray()) {
            tokens.insert(channel.toString(), subscriptionToken(call, channel.toString()));
        }
        // The per-channel map is returned under the singular key "token".
        return FakeReply::data(QJsonObject{{QStringLiteral("token"), tokens}});
    });

    auto presenceOf = [this](Call &call, const QString &channel) {
        if (!mayUseChannel(*call.client, channel)) {
            throw FakeReply::error(403, QStringLiteral("Channel not allowed: ") + channel);
        }
        QJsonObject entries;
        bool isConversation = false;
        // mid(5) strips "chat:". A call channel such as "chat:call:x" leaves "call:x", which does
        // not parse, so call channels report empty presence.
        const auto found = store_.conversations.constFind(channel.mid(5).toLongLong(&isConversation));
        if (isConversation && found != store_.conversations.constEnd()) {
            for (auto it = found->presence.begin(); it != found->presence.end(); ++it) {
                entries.insert(it.key(), it.value());
            }
        }
        return entries;
    };

    addRoute(QStringLiteral("/getPresenceInfo"), kPost, true, [presenceOf](Call &call) {
        const QJsonObject presence = presenceOf(call, requireText(call.body, QStringLiteral("channel")));
        return FakeReply::data(QJsonObject{{QStringLiteral("presence"), presence}});
    });

    addRoute(QStringLiteral("/getPresenceInfoMap"), kPost, true, [presenceOf](Call &call) {
        QJsonObject merged;
        for (const QJsonValue &channel : call.body.value(QStringLiteral("channels")).toArray()) {
            const QJsonObject entries = presenceOf(call, channel.toString());
            // Entries from all channels are flattened into one object. A key that appears in
            // several channels keeps the value from the last one.
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                merged.insert(it.key(), it.value());
            }
        }
        return FakeReply::data(merged);
    });
}
