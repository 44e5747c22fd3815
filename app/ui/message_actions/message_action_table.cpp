/*
 * Decides, for each message, which menu actions appear and how each is named and drawn. actionsFor
 * builds the ordered entries from the server-id check, canCopy and the sender flag. actionList
 * reduces those entries to bare actions. value, labelKey and iconName map each action to the
 * strings the menu and its callers use.
 */
#include "ui/message_actions/message_action_table.h"

namespace MessageActionTable {

std::optional<qint64> serverId(const GetChatMessagesItem &message) {
    // Whatever id.number() answers becomes the result; an empty result is what the rest of the
    // table treats as a message the server has not numbered yet.
    return message->id.number();
}

bool canCopy(const GetChatMessagesItem &message) {
    if (message->messageType == u"text") {
        return true;
    }
    // A media message with a null or empty attachment list is not copyable, because the copier
    // takes the first attachment and would have nothing to take.
    return message->messageType == u"media" && message->media && !message->media->isEmpty();
}

QList<Entry> actionsFor(const GetChatMessagesItem &message, bool isOwn) {
    QList<Entry> entries;
    const bool copyable = canCopy(message);
    // Without a server id the list holds copy alone, or nothing for a message that cannot be
    // copied; the caller then opens no menu.
    if (!serverId(message)) {
        if (copyable) {
            entries.append({MessageAction::copy});
        }
        return entries;
    }
    entries.append({MessageAction::reply});
    entries.append({MessageAction::react});
    entries.append({MessageAction::forward});
    if (copyable) {
        entries.append({MessageAction::copy});
    }
    // Info is offered for own messages, and for others' messages once they carry reactions.
    // Someone else's text with no reactions thus gets reply, react, forward and copy.
    if (isOwn || !message->reactionsMap.isEmpty()) {
        entries.append({MessageAction::info});
    }
    // The divider goes before whichever of edit or delete comes first, so an own message has
    // exactly one. An own text gives reply, react, forward, copy, info, a divider, edit, and
    // delete in the danger colour.
    if (isOwn) {
        bool divider = true;
        if (message->messageType == u"text" || message->messageType == u"media") {
            entries.append({MessageAction::edit, divider});
            divider = false;
        }
        entries.append({MessageAction::remove, divider, true});
    }
    return entries;
}

QList<MessageAction> actionList(const GetChatMessagesItem &message, bool isOwn) {
    QList<MessageAction> actions;
    for (const Entry &entry : actionsFor(message, isOwn)) {
        actions.append(entry.action);
    }
    return actions;
}

QString value(MessageAction action) {
    switch (action) {
        case MessageAction::reply:
            return QStringLiteral("reply");
        case MessageAction::react:
            return QStringLiteral("react");
        case MessageAction::forward:
            return QStringLiteral("forward");
        case MessageAction::copy:
            return QStringLiteral("copy");
        case MessageAction::info:
            return QStringLiteral("info");
        case MessageAction::edit:
            return QStringLiteral("edit");
        case MessageAction::remove:
            // remove answers "delete", which is also the suffix of its row's object name in the
            // menu.
            return QStringLiteral("delete");
    }
    return {};
}

QString labelKey(MessageAction action) {
    // Only info's translation key differs from its value.
    return action == MessageAction::info ? QStringLiteral("messageInfo") : value(action);
}

QString iconName(MessageAction action) {
    switch (action) {
        case MessageAction::reply:
            return QStringLiteral("reply");
        case MessageAction::react:
            return QStringLiteral("add_reaction");
        case MessageAction::forward:
            return QStringLiteral("forward");
        case MessageAction::copy:
            return QStringLiteral("content_copy");
        case MessageAction::info:
            return QStringLiteral("info_outline");
        case MessageAction::edit:
            return QStringLiteral("edit");
        case MessageAction::remove:
            return QStringLiteral("delete_outline");
    }
    return {};
}

}  // namespace MessageActionTable
