/*
 * Defines the chat-event logging category; its debug messages are off by default.
 */
#include "blocs/chat/chat_log.h"

Q_LOGGING_CATEGORY(lcChatEvents, "velmora.chat.events", QtInfoMsg)
