/*
 * Carries out the user's message commands against the backend and folds their results into the
 * chat state. A send is optimistic: it builds a temporary message under a random numeric id and
 * shows it at once, both in the thread and as the conversation's last message. It then calls the
 * backend through guardedCall and rolls back on failure. Editing, deleting and reacting wait for
 * the backend before changing the state, while forwarding and typing notices change no state at
 * all.
 */
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>

#include "blocs/chat/chat_cubit.h"
#include "blocs/chat/resolve_file_type.h"
#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "models/chat/chat_json.h"

// Sending (optimistic), editing, deleting, reacting, forwarding and typing notices.

namespace {

const QString kOctetStream = QStringLiteral("application/octet-stream");

// Any path whose type cannot be resolved is sent and shown as generic binary data rather than with
// an empty type.
QString mimeTypeOf(const QString &path) {
    const QString type = mimeTypeForPath(path);
    return type.isEmpty() ? kOctetStream : type;
}

// The id is digits only: the current time in milliseconds plus a random number below 999999999.
// For example, a time of 5000 and a draw of 42 give "5042".
QString temporaryId() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return QString::number(now + qint64(QRandomGenerator::global()->bounded(999999999)));
}

// Every file is checked before anything is sent: one unreadable attachment throws with its shown
// name and the whole send stops. No files give no parts.
QList<MultipartFile> prepareParts(const QList<OutgoingChatFile> &files) {
    QList<MultipartFile> parts;
    for (const OutgoingChatFile &file : files) {
        if (!QFileInfo(file.path).isReadable()) {
            throw std::runtime_error("cannot read the attachment \"" + file.name.toStdString() + "\"");
        }
        MultipartFile part;
        part.fileName = file.name;
        part.contentType = mimeTypeOf(file.path);
        part.localPath = file.path;
        parts.append(std::move(part));
    }
    return parts;
}

}  // namespace

GetChatMessagesItem ChatCubit::temporaryMessage(const QString &tempId, const QString &content, qint64 conversationId,
                                                const std::optional<QList<OutgoingChatFile>> &files,
                                                std::optional<qint64> replyToMessageId,
                                                const std::optional<QString> &caption) const {
    const ChatState &current = state();
    GetChatMessagesItemFields f;
    f.id = MessageId::fromText(tempId);
    f.content = content;
    f.createdAt = QDateTime::currentDateTimeUtc();
    // When a conversation is selected, its id is stored; the argument is used only when none is
    // selected.
    f.conversationId = current.selectedId().value_or(conversationId);
    f.media = QList<GetChatMessagesItemMedia>();
    for (const OutgoingChatFile &file : files.value_or(QList<OutgoingChatFile>())) {
        GetChatMessagesItemMedia media;
        // The shown media name is the last segment of the path, so "/tmp/x/photo.png" gives
        // "photo.png", not the name the user gave. The empty url and the local path let the view
        // show the file before any upload.
        media.name = file.path.section(QLatin1Char('/'), -1);
        media.mimeType = mimeTypeOf(file.path);
        media.type = resolveFileType(media.mimeType);
        media.url = QString();
        media.localPath = file.path;
        f.media->append(media);
    }
    f.senderClientId = ownClientId();
    // A present list marks the message as media even when the list is empty.
    f.messageType = files ? QStringLiteral("media") : QStringLiteral("text");
    f.replyToMessageId = replyToMessageId;
    if (replyToMessageId) {
        // The quoted sender and text are copied only when the replied-to message is in the loaded
        // thread; otherwise just its id is set.
        if (const auto target =
                current.selectedConversationMessages.findById(MessageId::fromNumber(*replyToMessageId))) {
            f.replyToSenderUserName = (*target)->senderUserName;
            f.replyToSenderClientName = (*target)->senderClientName;
            f.replyToMessageContent = (*target)->content;
            f.replyToMessageType = (*target)->messageType;
            f.replyToSenderAgentId = (*target)->senderAgentId;
            f.replyToSenderClientId = (*target)->senderClientId;
        }
    }
    f.caption = caption;
    GetChatMessagesItem message(std::move(f));
    // Receipt placeholders come from the conversation in the list, else from the selected one;
    // with neither, the message goes out without them.
    const GetChatItem *conversation = current.conversations.find(conversationId);
    if (conversation != nullptr) {
        return ChatStateOps::withReceiptPlaceholders(message, *conversation, ownClientId());
    }
    if (current.selectedConversation) {
        return ChatStateOps::withReceiptPlaceholders(message, *current.selectedConversation, ownClientId());
    }
    return message;
}

QCoro::Task<void> ChatCubit::sendChatMessage(QString content, qint64 conversationId,
                                             std::optional<QList<OutgoingChatFile>> files,
                                             std::optional<qint64> replyToMessageId, std::optional<QString> caption) {
    const Liveness live = liveness();
    LoggerRepository &logger = services_.logger;
    const QString tempId = temporaryId();
    std::exception_ptr failure;
    QList<MultipartFile> parts;
    // A failure here skips the optimistic insert and the backend call, but still goes through the
    // logging, rollback and user notice below.
    try {
        parts = prepareParts(files.value_or(QList<OutgoingChatFile>()));
    } catch (...) {
        failure = std::current_exception();
    }
    std::optional<GetChatMessagesItem> previousLast;
    bool handled = false;
    if (!failure) {
        const GetChatMessagesItem message =
            temporaryMessage(tempId, content, conversationId, files, replyToMessageId, caption);
        // Applied to the state as it is now: messages that arrived meanwhile stay.
        if (const GetChatItem *conversation = state().conversations.find(conversationId)) {
            // Kept so a rollback can put the preview back as it was before this send.
            previousLast = (*conversation)->lastMessage;
        }
        ChatState next = state().with([&](ChatState &s) {
            s.selectedConversationMessages = ChatStateOps::addMessage(s.selectedConversationMessages, message);
        });
        // Bumping the version makes a refresh already in flight drop its reply instead of
        // replacing the temporary last message.
        touchConversation(conversationId);
        emit(ChatStateOps::withLastMessage(next, conversationId, message));
        try {
            const std::optional<QJsonValue> reply = co_await guardedCall(services_.backend.sendChatMessage(
                caption, content, conversationId, std::move(parts), replyToMessageId, tempId));
            // An empty reply means guardedCall already handled the failure, so the send is rolled
            // back without a second notice to the user.
            handled = !reply;  // the echo on the channel replaces the temporary message
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Three outcomes: success returns here; a handled failure rolls back silently; any other
    // failure is logged, rolled back and shown to the user.
    if (!failure && !handled) {
        co_return;
    }
    if (failure) {
        logger.error(QStringLiteral("Error sending chat message: ") + describeError(failure));
    }
    if (!live) {
        co_return;
    }
    co_await rollbackSend(live, tempId, conversationId, previousLast);
    // Liveness is checked again because the rollback awaited, and the engine may have gone
    // meanwhile.
    if (failure && live) {
        services_.session.notifyError(failure);
    }
}

// A send that failed must not look sent: the temporary message goes, and the
// conversation shows its earlier last message again unless a newer one came since.
QCoro::Task<void> ChatCubit::rollbackSend(Liveness live, QString tempId, qint64 conversationId,
                                          std::optional<GetChatMessagesItem> previousLastMessage) {
    if (!live) {
        co_return;
    }
    const MessageId temporary = MessageId::fromText(tempId);
    ChatState next = state().with(
        [&](ChatState &s) { s.selectedConversationMessages = s.selectedConversationMessages.withoutId(temporary); });
    // Example: the preview still shows the temporary message, so it returns to
    // previousLastMessage. That may be empty when the conversation had no earlier message or was
    // not in the list at send time.
    if (const GetChatItem *conversation = next.conversations.find(conversationId);
        conversation != nullptr && (*conversation)->lastMessage && (*(*conversation)->lastMessage)->id == temporary) {
        touchConversation(conversationId);
        next = ChatStateOps::withLastMessage(next, conversationId, previousLastMessage);
    }
    emit(next);
}

QCoro::Task<void> ChatCubit::editMessage(std::optional<QString> caption, qint64 messageId, QString content) {
    // No optimistic change here: the thread is updated only after the backend accepts the edit,
    // and a backend failure reaches the caller with the state untouched.
    if (!state().selectedConversation) {
        co_return;
    }
    const Liveness live = liveness();
    co_await services_.backend.editChatMessage(caption, content, messageId);
    if (!live) {
        co_return;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto edited = [&](const GetChatMessagesItem &message) {
        return message.with([&](GetChatMessagesItemFields &f) {
            f.content = content;
            f.caption = caption;
            f.isEdited = true;
            f.editedAt = now;
        });
    };
    const MessageId id = MessageId::fromNumber(messageId);
    ChatState next = state().with([&](ChatState &s) {
        s.selectedConversationMessages = s.selectedConversationMessages.updatedWhereId(id, edited);
    });
    // The list preview follows an edit of the newest message.
    if (const std::optional<qint64> selected = next.selectedId()) {
        const GetChatItem *conversation = next.conversations.find(*selected);
        if (conversation != nullptr && (*conversation)->lastMessage && (*(*conversation)->lastMessage)->id == id) {
            next = ChatStateOps::withLastMessage(next, *selected, edited(*(*conversation)->lastMessage));
        }
    }
    emit(next);
}

QCoro::Task<void> ChatCubit::deleteMessage(GetChatMessagesItem message) {
    const std::optional<qint64> selected = state().selectedId();
    if (!selected) {
        co_return;
    }
    // A temporary message has no numeric id, so it throws before any backend call.
    const std::optional<qint64> id = message->id.number();
    if (!id) {
        throw std::invalid_argument("a message without a server id cannot be deleted");
    }
    const Liveness live = liveness();
    co_await services_.backend.deleteChatMessage(*id);
    if (!live) {
        co_return;
    }
    emit(state().with(
        [&](ChatState &s) { s.selectedConversationMessages = s.selectedConversationMessages.withoutId(message->id); }));
    // The list preview must not keep showing a deleted message.
    const GetChatItem *conversation = state().conversations.find(*selected);
    // Instead of guessing the new preview, the conversation is fetched again when the deleted
    // message was its last one.
    if (conversation != nullptr && (*conversation)->lastMessage && (*(*conversation)->lastMessage)->id == *id) {
        co_await updateConversation(*selected);
    }
}

QCoro::Task<void> ChatCubit::reactToMessage(QString emoji, qint64 messageId) {
    const Liveness live = liveness();
    LoggerRepository &logger = services_.logger;
    try {
        const std::optional<std::optional<QJsonObject>> reply =
            co_await guardedCall(services_.backend.reactOnClientChatMessage(messageId, emoji));
        // Nothing changes when the failure was handled, the cubit is gone or reset, or the reply
        // has no body; a reply without reactionsMap changes nothing either.
        if (!reply || !live || !*reply) {
            co_return;
        }
        const std::optional<QJsonObject> raw =
            ChatJson::optionalObject(**reply, QStringLiteral("reactionsMap"), "reaction reply");
        if (!raw) {
            co_return;
        }
        QMap<QString, MessageReactionData> reactions;
        for (auto it = raw->begin(); it != raw->end(); ++it) {
            reactions.insert(it.key(), MessageReactionData::fromJson(ChatJson::objectElement(
                                           it.value(), QStringLiteral("reactionsMap"), "reaction reply")));
        }
        emit(ChatStateOps::updateMessageReactionsMap(state(), messageId, reactions));
    } catch (...) {
        logger.error(QStringLiteral("Error reacting to message: ") + describeError(std::current_exception()));
    }
}

QCoro::Task<void> ChatCubit::forwardMessage(qint64 messageId, QList<qint64> targetConversationIds) {
    // The copies arrive on the target channels. A refused session is still handled (and
    // logged, or signed out) as every guarded call does, but the caller learns that
    // nothing was forwarded: a forward that did not happen must never read as done.
    const QPointer<ChatCubit> self(this);
    std::exception_ptr failure;
    try {
        co_await services_.backend.forwardChatMessage(messageId, std::move(targetConversationIds));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // The failure is handled only while the cubit exists, but it is rethrown either way.
    if (self) {
        co_await handleGuardedFailure(failure);
    }
    std::rethrow_exception(failure);
}

void ChatCubit::updateMessageMedia(
    qsizetype mediaIndex, const std::function<GetChatMessagesItemMedia(const GetChatMessagesItemMedia &)> &update,
    const MessageId &messageId) {
    const MessageThread next =
        state().selectedConversationMessages.updatedWhereId(messageId, [&](const GetChatMessagesItem &message) {
            return message.with([&](GetChatMessagesItemFields &f) {
                QList<GetChatMessagesItemMedia> media = f.media.value_or(QList<GetChatMessagesItemMedia>());
                // An index out of range leaves the message as it is; an unknown id leaves the
                // thread as it is, yet a state is still emitted.
                if (mediaIndex >= 0 && mediaIndex < media.size()) {
                    media[mediaIndex] = update(media[mediaIndex]);
                    f.media = media;
                }
            });
        });
    emit(state().with([&](ChatState &s) { s.selectedConversationMessages = next; }));
}

QCoro::Task<void> ChatCubit::notifyTyping(bool isTyping, std::optional<qint64> conversationId) {
    const std::optional<qint64> target = conversationId ? conversationId : state().selectedId();
    if (!target) {
        co_return;
    }
    LoggerRepository &logger = services_.logger;
    try {
        co_await services_.backend.notifyClientTyping(*target, isTyping);
    } catch (...) {
        logger.debug(QStringLiteral("notifyTyping ignored error: ") + describeError(std::current_exception()));
    }
}
