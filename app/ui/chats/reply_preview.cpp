/*
 * Builds the reply strip's data from a chat message: a sender label, an accent colour derived from
 * that label, a one-line snippet and the name of the kind icon.
 */
#include "ui/chats/reply_preview.h"

#include "ui/chats/one_line_snippet.h"
#include "ui/conversation/message_kind_icon.h"
#include "utils/color_utils.h"

namespace ReplyPreview {

QString snippet(const GetChatMessagesItem &message) {
    if (message->messageType == u"text") {
        return OneLineSnippet::of(message->content);
    }
    // Non-text messages show their first media item's name, or its type when the name is empty;
    // with no media, the message type itself is shown.
    if (message->media && !message->media->isEmpty()) {
        const GetChatMessagesItemMedia &first = message->media->first();
        return OneLineSnippet::of(first.name.isEmpty() ? first.type : first.name);
    }
    return OneLineSnippet::of(message->messageType);
}

MessageInputBarReplyPreviewData of(const GetChatMessagesItem &message, bool own,
                                   const std::function<QString(const QString &)> &translate) {
    QString sender;
    // Own messages get the translated "you"; otherwise the client name, then the user name, then
    // "unknownCaller", each used only when non-empty.
    if (own) {
        sender = translate(QStringLiteral("you"));
    } else if (!message->senderClientName.value_or(QString()).isEmpty()) {
        sender = *message->senderClientName;
    } else if (!message->senderUserName.value_or(QString()).isEmpty()) {
        sender = *message->senderUserName;
    } else {
        sender = translate(QStringLiteral("unknownCaller"));
    }
    MessageInputBarReplyPreviewData preview;
    preview.senderLabel = sender;
    preview.accentColor = ColorUtils::colorFromUsername(sender);
    preview.snippet = snippet(message);
    preview.icon = MessageKindIcon::nameFor(message);
    return preview;
}

}  // namespace ReplyPreview
