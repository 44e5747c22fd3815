/*
 * Maps a message to an icon-font name: text messages get a chat bubble, others the icon of their
 * first attachment's type or, without attachments, of their message type; kinds compare
 * case-insensitively, and unknown ones get a generic attachment icon.
 */
#include "ui/conversation/message_kind_icon.h"

namespace MessageKindIcon {

QString nameForKind(const QString &kind) {
    const QString lower = kind.toLower();
    if (lower == u"image") {
        return QStringLiteral("image");
    }
    if (lower == u"video") {
        return QStringLiteral("videocam");
    }
    if (lower == u"audio") {
        return QStringLiteral("audiotrack");
    }
    if (lower == u"document") {
        return QStringLiteral("insert_drive_file");
    }
    return QStringLiteral("attach_file");
}

QString nameFor(const GetChatMessagesItem &message) {
    if (message->messageType == u"text") {
        return QStringLiteral("chat_bubble");
    }
    if (message->media && !message->media->isEmpty()) {
        return nameForKind(message->media->first().type);
    }
    return nameForKind(message->messageType);
}

}  // namespace MessageKindIcon
