#pragma once

#include "screens/conversation/conversation_screen.h"
#include "ui/call/call_floater.h"

class QWidget;

// The pages a client may leave the call page for keep mute and hang-up in reach: each is
// laid under the floating call bubble.
QWidget *withCallBubble(QWidget *page, CallFloater::Services call);
// The chats page (the conversation list and the open conversation) under the bubble.
QWidget *chatsPage(ConversationServices conversation, CallFloater::Services call);
