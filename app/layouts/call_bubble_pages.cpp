/*
 * Wraps a page under the floating call bubble; chatsPage builds the chats pane and wraps it the
 * same way.
 */
#include "layouts/call_bubble_pages.h"

#include "screens/chats/chats_desktop_pane.h"

QWidget *withCallBubble(QWidget *page, CallFloater::Services call) {
    return new CallFloater(page, std::move(call));
}

QWidget *chatsPage(ConversationServices conversation, CallFloater::Services call) {
    return withCallBubble(new ChatsDesktopPane(std::move(conversation)), std::move(call));
}
