#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "models/chat/get_chat_messages_item.h"

// What the user can do with one message of the open thread.
enum class MessageAction { reply, react, forward, copy, info, edit, remove };

// Which actions a message offers, in menu order, by who sent it, its kind and whether the
// server has numbered it. A message still waiting for its server id (a temporary id) can
// only be copied: every other command names the message to the backend by its id.
namespace MessageActionTable {

struct Entry {
    MessageAction action;
    bool dividerBefore = false;  // a divider separates the own-message commands
    bool danger = false;         // drawn in the error colour
};

QList<Entry> actionsFor(const GetChatMessagesItem &message, bool isOwn);
QList<MessageAction> actionList(const GetChatMessagesItem &message, bool isOwn);

// A "text" message, or a "media" message with at least one attachment.
bool canCopy(const GetChatMessagesItem &message);
// The server's id of a message, or nothing while it has only a temporary one.
std::optional<qint64> serverId(const GetChatMessagesItem &message);

// The menu's result value ("reply", "react", "forward", "copy", "info", "edit", "delete"),
// its translation key and its icon name.
QString value(MessageAction action);
QString labelKey(MessageAction action);
QString iconName(MessageAction action);

}  // namespace MessageActionTable
