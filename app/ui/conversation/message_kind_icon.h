#pragma once

#include <QString>

#include "models/chat/get_chat_messages_item.h"

// The icon of a message's kind: a chat bubble for text, else by its first attachment's
// type (or its message type without attachments).
namespace MessageKindIcon {
QString nameFor(const GetChatMessagesItem &message);  // the icon font's name
QString nameForKind(const QString &kind);
}  // namespace MessageKindIcon
