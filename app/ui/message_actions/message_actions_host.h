#pragma once

#include "models/chat/get_chat_messages_item.h"

class QWidget;

// What the message actions need of the conversation view they act in (the conversation
// screen is one): the widget their popups and dialogs belong to, the sender check and
// the composer's targets. The view feeds them the hovered message and its menu requests.
class MessageActionsHost {
public:
    // The actions, their popups and dialogs are this widget's and go with it.
    virtual QWidget *hostWidget() = 0;
    virtual bool isMsgOwner(const GetChatMessagesItem &message) const = 0;
    virtual void startReply(const GetChatMessagesItem &message) = 0;
    virtual void startEdit(const GetChatMessagesItem &message) = 0;
    // The bar shown beside the hovered message; the host owns it from here.
    virtual void setRowActionBar(QWidget *bar) = 0;

protected:
    ~MessageActionsHost() = default;
};
