#include <QDateTime>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>

#include "blocs/chat/chat_commands.h"
#include "blocs/chat/chat_paging.h"
#include "blocs/chat/chat_state_ops.h"
#include "blocs/chat/resolve_file_type.h"
#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "models/chat/chat_json.h"

namespace {

const QString kOctetStream = QStringLiteral("application/octet-stream");

QString mimeTypeOf(const QString &path) {
    const QString type = mimeTypeForPath(path);
    return type.isEmpty() ? kOctetStream : type;
}

QString temporaryId() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    return QString::number(now + qint64(QRandomGenerator::global()->bounded(999999999)));
}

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

GetChatMessagesItem ChatCommands::temporaryMessage(const QString &tempId, const QString &content, qint64 conversationId,
                                                   const std::optional<QList<OutgoingChatFile>> &files,
                                                   std::optional<qint64> replyToMessageId,
                                                   const std::optional<QString> &caption) const {
    const ChatState &current = context_.state();
    GetChatMessagesItemFields f;
    f.id = MessageId::fromText(tempId);
    f.content = content;
    f.createdAt = QDateTime::currentDateTimeUtc();
    f.conversationId = current.selectedId().value_or(conversationId);
    f.media = QList<GetChatMessagesItemMedia>();
    for (const OutgoingChatFile &file : files.value_or(QList<OutgoingChatFile>())) {
        GetChatMessagesItemMedia media;
        media.name = file.path.section(QLatin1Char('/'), -1);
        media.mimeType = mimeTypeOf(file.path);
        media.type = resolveFileType(media.mimeType);
        media.url = QString();
        media.localPath = file.path;
        f.media->append(media);
    }
    f.senderClientId = context_.ownClientId();
    f.messageType = files ? QStringLiteral("media") : QStringLiteral("text");
    f.replyToMessageId = replyToMessageId;
    if (replyToMessageId) {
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
    const GetChatItem *conversation = current.conversations.find(conversationId);
    if (conversation != nullptr) {
        return ChatStateOps::withReceiptPlaceholders(message, *conversation, context_.ownClientId());
    }
    if (current.selectedConversation) {
        return ChatStateOps::withReceiptPlaceholders(message, *current.selectedConversation, context_.ownClientId());
    }
    return message;
}

QCoro::Task<bool> ChatCommands::sendChatMessage(QString content, qint64 conversationId,
                                                std::optional<QList<OutgoingChatFile>> files,
                                                std::optional<qint64> replyToMessageId, std::optional<QString> caption,
                                                SendFailureReport report) {
    const ChatLiveness live = context_.liveness();
    const QPointer<QObject> owner(&context_.owner());  // the context lives as long as its owner
    ChatContext &context = context_;
    LoggerRepository &logger = context_.logger();
    ChatSession &session = context_.services().session;
    const QString tempId = temporaryId();
    QList<MultipartFile> parts;
    try {
        parts = prepareParts(files.value_or(QList<OutgoingChatFile>()));
    } catch (...) {
        // Nothing was shown yet: the user is told, and the thread stays as it is.
        const std::exception_ptr failure = std::current_exception();
        logger.error(QStringLiteral("Error sending chat message: ") + describeError(failure));
        if (report == SendFailureReport::rethrow) {
            std::rethrow_exception(failure);
        }
        if (live) {
            session.notifyError(failure);
        }
        co_return false;
    }
    const GetChatMessagesItem message =
        temporaryMessage(tempId, content, conversationId, files, replyToMessageId, caption);
    // Applied to the state as it is now: messages that arrived meanwhile stay.
    std::optional<GetChatMessagesItem> previousLast;
    if (const GetChatItem *conversation = context.state().conversations.find(conversationId)) {
        previousLast = (*conversation)->lastMessage;
    }
    const ChatState next = context.state().with([&](ChatState &s) {
        s.selectedConversationMessages = ChatStateOps::addMessage(s.selectedConversationMessages, message);
    });
    context.touchConversation(conversationId);
    context.emit(ChatStateOps::withLastMessage(next, conversationId, message));

    std::exception_ptr failure;
    try {
        // The reply is not used: the echo on the channel replaces the temporary message.
        co_await context.backend().sendChatMessage(caption, content, conversationId, std::move(parts), replyToMessageId,
                                                   tempId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return true;
    }
    // Handled failures (a refused or unconfirmed session) are logged where they are
    // handled; the others here. Either way the message was not sent.
    bool handled = false;
    if (owner) {
        handled = co_await context.handleGuardedFailure(failure);
    }
    if (!handled) {
        logger.error(QStringLiteral("Error sending chat message: ") + describeError(failure));
    }
    if (!live) {
        co_return false;  // gone, or signed out (the reset took the message with it)
    }
    rollbackSend(tempId, conversationId, previousLast);
    if (report == SendFailureReport::rethrow) {
        std::rethrow_exception(failure);
    }
    session.notifyError(failure);
    co_return false;
}

// A send that failed must not look sent: the temporary message goes, and the
// conversation shows its earlier last message again unless a newer one came since.
// Called once per failed send.
void ChatCommands::rollbackSend(const QString &tempId, qint64 conversationId,
                                const std::optional<GetChatMessagesItem> &previousLastMessage) {
    const MessageId temporary = MessageId::fromText(tempId);
    ChatState next = context_.state().with(
        [&](ChatState &s) { s.selectedConversationMessages = s.selectedConversationMessages.withoutId(temporary); });
    if (const GetChatItem *conversation = next.conversations.find(conversationId);
        conversation != nullptr && (*conversation)->lastMessage && (*(*conversation)->lastMessage)->id == temporary) {
        context_.touchConversation(conversationId);
        next = ChatStateOps::withLastMessage(next, conversationId, previousLastMessage);
    }
    context_.emit(next);
}

QCoro::Task<void> ChatCommands::editMessage(std::optional<QString> caption, qint64 messageId, QString content) {
    if (!context_.state().selectedConversation) {
        co_return;
    }
    const ChatLiveness live = context_.liveness();
    co_await context_.backend().editChatMessage(caption, content, messageId);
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
    ChatState next = context_.state().with([&](ChatState &s) {
        s.selectedConversationMessages = s.selectedConversationMessages.updatedWhereId(id, edited);
    });
    // The list preview follows an edit of the newest message.
    if (const std::optional<qint64> selected = next.selectedId()) {
        const GetChatItem *conversation = next.conversations.find(*selected);
        if (conversation != nullptr && (*conversation)->lastMessage && (*(*conversation)->lastMessage)->id == id) {
            next = ChatStateOps::withLastMessage(next, *selected, edited(*(*conversation)->lastMessage));
        }
    }
    context_.emit(next);
}

QCoro::Task<void> ChatCommands::deleteMessage(GetChatMessagesItem message) {
    const std::optional<qint64> selected = context_.state().selectedId();
    if (!selected) {
        co_return;
    }
    const std::optional<qint64> id = message->id.number();
    if (!id) {
        throw std::invalid_argument("a message without a server id cannot be deleted");
    }
    const ChatLiveness live = context_.liveness();
    co_await context_.backend().deleteChatMessage(*id);
    if (!live) {
        co_return;
    }
    context_.emit(context_.state().with(
        [&](ChatState &s) { s.selectedConversationMessages = s.selectedConversationMessages.withoutId(message->id); }));
    // The list preview must not keep showing a deleted message.
    const GetChatItem *conversation = context_.state().conversations.find(*selected);
    if (conversation != nullptr && (*conversation)->lastMessage && (*(*conversation)->lastMessage)->id == *id) {
        co_await paging_.updateConversation(*selected);
    }
}

QCoro::Task<void> ChatCommands::reactToMessage(QString emoji, qint64 messageId) {
    const ChatLiveness live = context_.liveness();
    LoggerRepository &logger = context_.logger();
    try {
        const std::optional<std::optional<QJsonObject>> reply =
            co_await context_.guardedCall(context_.backend().reactOnClientChatMessage(messageId, emoji));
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
        context_.emit(ChatStateOps::updateMessageReactionsMap(context_.state(), messageId, reactions));
    } catch (...) {
        logger.error(QStringLiteral("Error reacting to message: ") + describeError(std::current_exception()));
    }
}

QCoro::Task<void> ChatCommands::forwardMessage(qint64 messageId, QList<qint64> targetConversationIds) {
    // The copies arrive on the target channels. A refused session is still handled (and
    // logged, or signed out) as every guarded call does, but the caller learns that
    // nothing was forwarded: a forward that did not happen must never read as done.
    const QPointer<QObject> owner(&context_.owner());
    ChatContext &context = context_;
    std::exception_ptr failure;
    try {
        co_await context_.backend().forwardChatMessage(messageId, std::move(targetConversationIds));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    if (owner) {
        co_await context.handleGuardedFailure(failure);
    }
    std::rethrow_exception(failure);
}

void ChatCommands::updateMessageMedia(
    qsizetype mediaIndex, const std::function<GetChatMessagesItemMedia(const GetChatMessagesItemMedia &)> &update,
    const MessageId &messageId) {
    const MessageThread next = context_.state().selectedConversationMessages.updatedWhereId(
        messageId, [&](const GetChatMessagesItem &message) {
            return message.with([&](GetChatMessagesItemFields &f) {
                QList<GetChatMessagesItemMedia> media = f.media.value_or(QList<GetChatMessagesItemMedia>());
                if (mediaIndex >= 0 && mediaIndex < media.size()) {
                    media[mediaIndex] = update(media[mediaIndex]);
                    f.media = media;
                }
            });
        });
    context_.emit(context_.state().with([&](ChatState &s) { s.selectedConversationMessages = next; }));
}

QCoro::Task<void> ChatCommands::notifyTyping(bool isTyping, std::optional<qint64> conversationId) {
    const std::optional<qint64> target = conversationId ? conversationId : context_.state().selectedId();
    if (!target) {
        co_return;
    }
    LoggerRepository &logger = context_.logger();
    try {
        co_await context_.backend().notifyClientTyping(*target, isTyping);
    } catch (...) {
        logger.debug(QStringLiteral("notifyTyping ignored error: ") + describeError(std::current_exception()));
    }
}

QCoro::Task<void> ChatCommands::toggleFlag(qint64 conversationId, bool pin) {
    const GetChatItem *conversation = context_.state().conversations.find(conversationId);
    if (conversation == nullptr) {
        co_return;
    }
    const QString key = pin ? QStringLiteral("isPinned") : QStringLiteral("isMuted");
    const bool before = pin ? (*conversation)->isPinned : (*conversation)->isMuted;
    const bool wanted = !before;
    const auto setFlag = [this, conversationId, pin](bool value) {
        const GetChatItem *current = context_.state().conversations.find(conversationId);
        if (current == nullptr) {
            return;
        }
        const GetChatItem changed =
            current->with([&](GetChatItemFields &f) { (pin ? f.isPinned : f.isMuted) = value; });
        context_.emit(
            context_.state().with([&](ChatState &s) { s.conversations = s.conversations.inserted(changed); }));
    };
    setFlag(wanted);
    const ChatLiveness live = context_.liveness();
    try {
        std::optional<QJsonObject> reply;
        if (pin) {
            reply = co_await context_.backend().pinConversation(conversationId);
        } else {
            reply = co_await context_.backend().muteConversation(conversationId);
        }
        if (!live) {
            co_return;
        }
        const QJsonValue confirmed = reply ? reply->value(key) : QJsonValue();
        if (confirmed.isBool() && confirmed.toBool() != wanted) {
            setFlag(confirmed.toBool());
        }
    } catch (...) {
        if (!live) {
            co_return;
        }
        setFlag(before);
        context_.logger().error(pin ? QStringLiteral("Failed to toggle pin") : QStringLiteral("Failed to toggle mute"),
                                describeError(std::current_exception()));
    }
}
