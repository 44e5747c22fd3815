#pragma once

#include <functional>

#include "models/chat/get_chat_messages_item.h"
#include "ui/chats/message_input_bar.h"

// What the composer's reply strip shows of the message being answered.
namespace ReplyPreview {

// `own`: the signed-in client wrote it. `translate` gives the texts of "you" and
// "unknownCaller".
MessageInputBarReplyPreviewData of(const GetChatMessagesItem &message, bool own,
                                   const std::function<QString(const QString &)> &translate);
// The message on one line: its text, else its first attachment's name or type, else
// its message type; every run of white space one space, trimmed, and only the start of a
// long text (OneLineSnippet).
QString snippet(const GetChatMessagesItem &message);

}  // namespace ReplyPreview
